/*
 * Checks which two chroma samples each pixel is blended from and with what weights, for several
 * subsamplings and sitings. The helper applies the taps to a simple ramp of samples, so the
 * expected values read as positions along it.
 */
#include "render/chroma_taps.h"

#include <gtest/gtest.h>

namespace {

// The blend of two chroma samples 0 and 100 at each pixel, as fractions of the scale.
std::vector<double> blends(const std::vector<ChromaTap>& taps, int32_t shift) {
    std::vector<double> values;
    for (const ChromaTap& tap : taps) {
        // Sample n has the value n * 100, so its index is enough to compute it.
        const double first = tap.first * 100.0, second = tap.second * 100.0;
        values.push_back((tap.first_weight * first + tap.second_weight * second) / tap_scale(shift));
    }
    return values;
}

TEST(ChromaTaps, PlaceSamplesWhereTheSitingSays) {
    // Centred 2:1 puts pixel 1 a quarter of the way from sample 0 to sample 1, hence 25. Pixels
    // beyond the outermost samples repeat the nearest one, as the last four of the 4:1 case do.
    const struct {
        const char* label;
        int32_t pixels, samples, shift;
        AxisSiting siting;
        std::vector<double> expected;  // the blend of samples 0, 100, 200 ... at each pixel
    } cases[] = {
        {"4:4:4 takes each sample as it is", 3, 3, 0, AxisSiting::Cosited, {0, 100, 200}},
        {"centred 2:1 (420jpeg)", 6, 3, 1, AxisSiting::Centred, {0, 25, 75, 125, 175, 200}},
        {"co-sited 2:1 (422, 420mpeg2 across)", 6, 3, 1, AxisSiting::Cosited, {0, 50, 100, 150, 200, 200}},
        {"co-sited 4:1 (411)", 8, 2, 2, AxisSiting::Cosited, {0, 25, 50, 75, 100, 100, 100, 100}},
        {"one line lower (Cb of 420paldv)", 6, 3, 1, AxisSiting::OneLineLower, {0, 0, 50, 100, 150, 200}},
        {"odd size, last sample covers one pixel", 5, 3, 1, AxisSiting::Centred, {0, 25, 75, 125, 175}},
        {"a single sample", 2, 1, 1, AxisSiting::Centred, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<ChromaTap> taps = chroma_taps(c.pixels, c.samples, c.shift, c.siting);
        EXPECT_EQ(blends(taps, c.shift), c.expected);
        for (const ChromaTap& tap : taps) {
            // Keeps the taps inside the row of samples, at the edges too.
            EXPECT_GE(tap.first, 0);
            EXPECT_LT(tap.second, c.samples);
        }
    }
}

}  // namespace
