/*
 * Checks light figures in nits against BT.2111 test bars, whose signal levels are known. `bars`
 * draws a frame, `meter` builds a `LightMeter` for it, and `band` picks the rows to measure
 * through the plug-in's own track settings. Frame and meter must be made with the same
 * `HostColour`, because matrix, transfer and primaries follow from it. Expected values come from
 * the PQ and HLG formulas or from counting the bars' columns.
 */
#include "render/qc/band_light.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/filter_table.h"
#include "render/conversion/light_transfer.h"
#include "render/media/pattern/pattern_input.h"
#include "render/qc/band_report.h"

using namespace vistrace;

namespace {

constexpr int32_t WIDTH = 800, HEIGHT = 240;  // twelfths of 20 rows

HostFrame bars(TestPattern pattern, HostColour host) {
    ColourReading reading;
    reading.hdr_host = host;
    Result<std::unique_ptr<PatternInput>> input = PatternInput::open(pattern, WIDTH, HEIGHT, 1, reading);
    // EXPECT, because ASSERT only works in functions returning void. A failure is recorded and the
    // helper still goes on to `value()`.
    EXPECT_TRUE(input.ok());
    HostFrame frame;
    EXPECT_TRUE(input.value()->read(frame).value());
    return frame;
}

LightMeter meter(ColourTransfer transfer, HostColour host, double above = 1000.0) {
    // `transfer` matters only for the coded form. For a picture converted to BT.601 the meter
    // takes BT.709 transfer and primaries, whatever the caller passes.
    const bool coded = host == HostColour::Coded;
    return LightMeter(LightReading{coded ? ColourMatrix::Bt2020 : ColourMatrix::Bt601,
                                   coded ? transfer : ColourTransfer::Bt709,
                                   coded ? ColourPrimaries::Bt2020 : ColourPrimaries::Bt709,
                                   YcEncoding{.bit_depth = 10, .range = ColourRange::Limited,
                                              .levels = LevelMapping::Nominal},
                                   above});
}

ScopeSettings band(int32_t row, int32_t width = 1) {
    EmulatedHost host(GetFilterTable());
    host.set_track(TRACK_Y, row);
    host.set_track(TRACK_WIDTH, width);
    return host_scope_settings(host, WIDTH, HEIGHT);
}

TEST(BandLight, Bt2111BarsReadTheirLight) {
    const struct {
        const char* label;
        TestPattern pattern;
        ColourTransfer transfer;
        double white_75;  // the 75% bars' white
        double grey_40;   // the sides
    } cases[] = {
        {"PQ", TestPattern::Bt2111Pq, ColourTransfer::Pq, pq_nits((721 - 64) / 876.0), pq_nits((414 - 64) / 876.0)},
        // HLG: 75% is the reference white on the nominal display.
        {"HLG", TestPattern::Bt2111Hlg, ColourTransfer::Hlg, HDR_REFERENCE_WHITE_NITS,
         HLG_NOMINAL_PEAK_NITS * std::pow(hlg_scene_light((414 - 64) / 876.0), HLG_SYSTEM_GAMMA)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HostFrame picture = bars(c.pattern, HostColour::Coded);
        const LightMeter light = meter(c.transfer, HostColour::Coded);
        // The side is 800 / 8 = 100 columns wide, so column 110 lies ten columns inside the first
        // bar, the white one.
        const std::array<double, 3> white = light.nits(picture.at(WIDTH / 8 + 10, 10));
        for (const double component : white) EXPECT_NEAR(component, c.white_75, 0.01 * c.white_75);
        const std::array<double, 3> grey = light.nits(picture.at(10, 10));
        EXPECT_NEAR(grey[1], c.grey_40, 0.01 * c.grey_40);
        // Over the 75% bars the largest light is the white bar's; the coloured ones are darker.
        const BandLight top = light.measure(picture, band(10));
        EXPECT_NEAR(top.max_nits, c.white_75, 0.01 * c.white_75);
        EXPECT_GT(top.mean_nits, c.grey_40);
        EXPECT_LT(top.mean_nits, top.max_nits);
        // The 100% bars: BT.2020's primaries lie outside BT.709 and P3; the white between them does not.
        const BandLight full = light.measure(picture, band(7 * HEIGHT / 12 + 2));
        // Both are optionals: this asserts that the counts exist, not that they are above zero,
        // and the dereferences below depend on it.
        ASSERT_TRUE(full.outside_bt709 && full.outside_p3);
        // Whole-number division gives 85, so six coloured bars are expected to cover 510 columns.
        // At their true 85.7 they cover about 514, within the tolerance of two columns per bar.
        const int64_t bar = WIDTH * 3 / 4 / 7;
        EXPECT_NEAR(static_cast<double>(*full.outside_bt709), 6.0 * bar, 2.0 * 6);
        // P3 contains BT.709, so a sample outside P3 is outside BT.709 as well.
        EXPECT_GE(*full.outside_bt709, *full.outside_p3);
        // Rows 1 and 10 both lie in the top twelfth, so they must give the same count.
        EXPECT_EQ(*top.outside_p3, *light.measure(picture, band(1)).outside_p3);
    }
}

TEST(BandLight, PqCountsWhatIsBrighterThanTheLevel) {
    const HostFrame picture = bars(TestPattern::Bt2111Pq, HostColour::Coded);
    // The ramp's row: -7% to 109% of the signal over the middle three quarters, black at the sides.
    const int32_t ramp = 8 * HEIGHT / 12 + 5;
    const BandLight above_1000 = meter(ColourTransfer::Pq, HostColour::Coded, 1000.0).measure(picture, band(ramp));
    const BandLight above_100 = meter(ColourTransfer::Pq, HostColour::Coded, 100.0).measure(picture, band(ramp));
    // The ramp runs on to 109%, so this also requires signals over 100% to read as PQ's peak and
    // no higher.
    EXPECT_NEAR(above_1000.max_nits, PQ_PEAK_NITS, 1e-6);
    // Past the signal of 1,000 nits (75.2%) the ramp has (109 - 75.2) / 116 of its length.
    const double middle = WIDTH * 3.0 / 4.0;
    // About 600 * 33.8 / 116 = 175 columns; the tolerance leaves room for rounding where the ramp
    // crosses the level.
    EXPECT_NEAR(static_cast<double>(above_1000.above), middle * (109.0 - 100.0 * pq_signal(1000.0)) / 116.0, 3.0);
    EXPECT_GT(above_100.above, above_1000.above);
}

TEST(BandLight, ConvertedPicturesReadTheSameLightOfGrey) {
    // Handed over in the host's SDR (reference white on white), grey keeps its light.
    for (const auto& [pattern, transfer] : {std::pair{TestPattern::Bt2111Pq, ColourTransfer::Pq},
                                            std::pair{TestPattern::Bt2111Hlg, ColourTransfer::Hlg}}) {
        SCOPED_TRACE(colour_transfer_name(transfer));
        const HostFrame coded = bars(pattern, HostColour::Coded);
        const HostFrame converted = bars(pattern, HostColour::Bt601);
        // Each frame is read by the meter of its own form; the two signals differ and only the
        // light can be compared.
        const double coded_white = meter(transfer, HostColour::Coded).nits(coded.at(WIDTH / 8 + 10, 10))[0];
        const double converted_white = meter(transfer, HostColour::Bt601).nits(converted.at(WIDTH / 8 + 10, 10))[0];
        EXPECT_NEAR(converted_white, coded_white, 0.01 * coded_white);
        // Tests for an empty optional, which is different from a count of zero.
        EXPECT_FALSE(meter(transfer, HostColour::Bt601).measure(converted, band(10)).outside_bt709);
    }
}

}  // namespace
