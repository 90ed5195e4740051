// The vectorscope layouts as the host sees them: whole monitors through the
// filter table.
#include "scope/vector_graticule.h"

#include <gtest/gtest.h>

#include <vector>

#include "canvas/draw.h"
#include "emuhost/emulated_host.h"
#include "emuhost/rgb_conversion.h"
#include "host/filter_table.h"
#include "tests/support/golden.h"

using namespace vistrace;

namespace {

constexpr int32_t WIDTH = 240;
constexpr int32_t HEIGHT = 180;

// 75% bars over the upper half; below, a Cb/Cr sweep that frame `number`
// shifts, so each frame of the window leaves its own trace.
HostFrame pattern(int32_t number) {
    static const uint8_t BARS[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                       {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
    HostFrame frame = HostFrame::with_margin(WIDTH, HEIGHT);
    for (int32_t y = 0; y < HEIGHT; ++y) {
        for (int32_t x = 0; x < WIDTH; ++x) {
            if (y < HEIGHT / 2) {
                // Maps columns 0 to 239 onto bars 0 to 6: x = 34 gives 238 / 240 = 0, x = 35 gives
                // 1 and x = 239 gives 6, so the index stays in the table.
                const uint8_t* bar = BARS[x * 7 / WIDTH];
                frame.at(x, y) = rgb_to_yc(bar[0], bar[1], bar[2]);
            } else {
                const auto cb = static_cast<int16_t>(x * 3000 / WIDTH - 1500 + number * 200);
                // Cr also drops 4 per column, which slants the sweep. At the right edge of its
                // first row it reaches -1400 - 956 = -2356, below the nominal -2048.
                const auto cr = static_cast<int16_t>((y - HEIGHT / 2) * 2800 / (HEIGHT / 2) - 1400 - x * 4);
                frame.at(x, y) = YcPixel{2000, cb, cr};
            }
        }
    }
    return frame;
}

class VectorscopeLayout : public testing::Test {
protected:
    // googletest builds a new fixture for each test, so settings made in one don't reach another.
    // The source answers null outside frames 0 to 2, and the middle frame has a neighbour on both
    // sides.
    VectorscopeLayout() : host_(GetFilterTable()) {
        host_.init();
        for (int32_t n = 0; n < 3; ++n) material_.push_back(pattern(n));
        host_.set_frame_source([this](int32_t n) -> const HostFrame* {
            return n >= 0 && n < 3 ? &material_[static_cast<size_t>(n)] : nullptr;
        });
        host_.set_check(CHECK_VECTORSCOPE, 1);
    }
    // exit() runs in the destructor body, while material_, which the frame source points into,
    // still exists.
    ~VectorscopeLayout() override { host_.exit(); }

    // The monitor of the middle frame.
    HostFrame monitor() {
        // Works on a copy, so nothing done to the edit frame reaches material_ and the next call.
        HostFrame edit = material_[1];
        HostFrame temp = HostFrame::with_margin(WIDTH, HEIGHT);
        const EmulatedHost::Outcome outcome = host_.process(1, edit, temp);
        // ASSERT_TRUE can't be used in a function that returns a value, so a failure is recorded
        // here and the caller still compares the picture.
        EXPECT_TRUE(outcome.result_in_temp);
        return temp;
    }

    EmulatedHost host_;
    std::vector<HostFrame> material_;
};

TEST_F(VectorscopeLayout, BothLayoutsMatchTheirGoldenMonitors) {
    struct Case {
        const char* golden;
        int32_t vertical, first, lines, invert;
    };
    // Rows cross bars and sweep; the inverted columns cut through the grey bar and the sweep.
    const Case cases[] = {{"vectorscope-rows", 0, 80, 16, 0}, {"vectorscope-columns", 1, 30, 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // host_ lives through both cases, so a case has to set every option it relies on.
        host_.set_check(CHECK_VERTICAL, c.vertical);
        host_.set_track(c.vertical == 1 ? TRACK_X : TRACK_Y, c.first);
        host_.set_track(TRACK_WIDTH, c.lines);
        host_.set_track(TRACK_SPAN, 1);
        host_.set_check(CHECK_INVERT, c.invert);
        EXPECT_TRUE(matches_golden(monitor(), c.golden));
    }
}

TEST_F(VectorscopeLayout, IgnoresTheWaveformOnlySettings) {
    host_.set_track(TRACK_WIDTH, 100);
    const HostFrame plain = monitor();
    struct Case {
        const char* name;
        bool track;
        int32_t index, value;
    };
    const Case cases[] = {
        {"check_rgb", false, CHECK_RGB, 1},          {"check_round8", false, CHECK_ROUND8, 1},
        {"check_guides", false, CHECK_GUIDES, 1},    {"track_channels 3", true, TRACK_CHANNELS, 3},
        {"track_channels 5", true, TRACK_CHANNELS, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.track) {
            host_.set_track(c.index, c.value);
        } else {
            host_.set_check(c.index, c.value);
        }
        EXPECT_TRUE(monitor().same_picture(plain));
        // Undone before the next case, so a changed picture points to one setting.
        if (c.track) {
            host_.set_track(c.index, 0);
        } else {
            host_.set_check(c.index, 0);
        }
    }
}

}  // namespace
