// Whole monitors of the four waveform layouts, drawn through the emulated
// host, against fixtures that were checked by eye.
#include <gtest/gtest.h>

#include <vector>

#include "emuhost/emulated_host.h"
#include "emuhost/rgb_conversion.h"
#include "host/filter_table.h"
#include "tests/support/golden.h"

using namespace vistrace;

namespace {

// 75% bars over a luma and colour-difference ramp that runs past the
// nominal ranges, moved along by the frame number.
HostFrame pattern(int32_t width, int32_t height, int32_t number) {
    static const uint8_t BARS[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                       {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
    HostFrame frame = HostFrame::with_margin(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (y < height / 2) {
                // The frame number rotates the bars: frame 1 starts with the second bar, and at
                // width 96 its last column gives (6 + 1) % 7 = 0, the grey one.
                const uint8_t* bar = BARS[(x * 7 / width + number) % 7];
                frame.at(x, y) = rgb_to_yc(bar[0], bar[1], bar[2]);
            } else {
                // Across 96 columns frame 0 runs from -150 to 4204 and frame 2 from 450 to 4804,
                // so luma passes both ends of 0 to 4095.
                const int32_t t = x * 4400 / width - 150 + number * 300;
                // Cb rises as Cr falls, and the two add up to -100 at every pixel. The y term
                // makes neighbouring rows trace different colour-difference levels.
                frame.at(x, y) = YcPixel{static_cast<int16_t>(t), static_cast<int16_t>(t / 2 - 1100 + y * 4),
                                         static_cast<int16_t>(1000 - t / 2 - y * 4)};
            }
        }
    }
    return frame;
}

// index names a trackbar when track is set and a checkbox otherwise.
struct Setting {
    bool track;
    int32_t index, value;
};

TEST(WaveformMonitor, DrawsEachLayoutAsItsFixture) {
    struct Case {
        const char* fixture;
        std::vector<Setting> settings;
    };
    // Row 44 lies in the ramp and row 10 in the bars; the column cases cross both halves, which
    // meet at row 32. Guide levels follow the scale in use: 3000 out of 4096 for luma and colour
    // difference, 16 and 235 out of 256 for RGB.
    const Case cases[] = {
        {"waveform-yc-rows",
         {{true, TRACK_Y, 44}, {true, TRACK_WIDTH, 2}, {true, TRACK_SPAN, 1}, {true, TRACK_GUIDE2, 3000},
          {false, CHECK_CCIR601, 1}, {false, CHECK_GUIDES, 1}}},
        {"waveform-yc-columns",
         {{false, CHECK_VERTICAL, 1}, {true, TRACK_X, 20}, {true, TRACK_WIDTH, 3}, {false, CHECK_INVERT, 1},
          {false, CHECK_ROUND8, 1}, {false, CHECK_GUIDES, 1}}},
        {"waveform-rgb-rows",
         {{false, CHECK_RGB, 1}, {true, TRACK_Y, 10}, {true, TRACK_SPAN, 1}, {true, TRACK_GUIDE1, 16},
          {true, TRACK_GUIDE2, 235}, {false, CHECK_CCIR601, 1}, {false, CHECK_GUIDES, 1}}},
        {"waveform-rgb-columns",
         {{false, CHECK_RGB, 1}, {false, CHECK_VERTICAL, 1}, {true, TRACK_X, 50}, {true, TRACK_CHANNELS, 5},
          {false, CHECK_INVERT, 1}, {false, CHECK_NO_JOIN, 1}}},
    };
    std::vector<HostFrame> material;
    for (int32_t n = 0; n < 3; ++n) material.push_back(pattern(96, 64, n));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // A new host per case keeps the settings of one case out of the next.
        EmulatedHost host(GetFilterTable());
        for (const Setting& s : c.settings) {
            if (s.track) {
                host.set_track(s.index, s.value);
            } else {
                host.set_check(s.index, s.value);
            }
        }
        // The number indexes material directly, so the three frames have to cover what the host
        // asks for: frame 1 and a span of 1 on either side. A case that reaches further needs more
        // material.
        host.set_frame_source([&material](int32_t n) { return &material[static_cast<size_t>(n)]; });
        host.init();
        HostFrame edit = material[1];
        HostFrame temp = HostFrame::with_margin(96, 64);
        // Fatal, because temp would otherwise not hold the monitor that the fixture is compared
        // with.
        ASSERT_TRUE(host.process(1, edit, temp).result_in_temp);
        host.exit();
        EXPECT_TRUE(matches_golden(temp, c.fixture));
    }
}

}  // namespace
