/*
 * Renders a test pattern through the real render loop and checks that the composed frames hold the
 * position display and the monitor, pixel for pixel, in their places. Both halves are first
 * rendered separately with hosts of their own, which gives the expected pictures. The loop then
 * runs PositionStage and SideBySideOutput on one shared host, and CapturingOutput keeps what would
 * have been written. Sharing the host is the delicate part, because the position display needs a
 * checkbox the monitor must not see.
 */
#include "render/compose/side_by_side.h"
#include "render/session/position_stage.h"

#include <gtest/gtest.h>

#include "render/media/pattern/pattern_input.h"
#include "render/pipeline/render_loop.h"
#include "tests/render/capturing_output.h"
#include "tests/render/monitor.h"

namespace {

// Whether the part of `composed` at (left, top) holds exactly the picture of `part`.
testing::AssertionResult holds_at(const HostFrame& composed, int32_t left, int32_t top, const HostFrame& part) {
    // Walks over `part` and does not check the bounds of `composed`, so the caller settles the
    // composed size first.
    for (int32_t y = 0; y < part.height(); ++y) {
        for (int32_t x = 0; x < part.width(); ++x) {
            const YcPixel& got = composed.at(left + x, top + y);
            const YcPixel& want = part.at(x, y);
            if (got.y != want.y || got.cb != want.cb || got.cr != want.cr) {
                return testing::AssertionFailure() << "differs at (" << x << ", " << y << ") of the part";
            }
        }
    }
    return testing::AssertionSuccess();
}

TEST(SideBySide, PositionDisplayAndMonitorPlacedExactly) {
    constexpr int32_t WIDTH = 180, HEIGHT = 120;
    struct Case {
        const char* label;
        std::function<void(EmulatedHost&)> configure;
        // Says where the monitor goes, and must agree with the direction that `configure` sets:
        // true for a waveform of columns.
        bool below;
    };
    const Case cases[] = {
        {"YC waveform of rows: monitor on the right",
         [](EmulatedHost& h) {
             h.set_track(TRACK_Y, 40);
             h.set_track(TRACK_WIDTH, 3);
         },
         false},
        {"RGB waveform of columns: monitor below",
         [](EmulatedHost& h) {
             h.set_check(CHECK_RGB, 1);
             h.set_check(CHECK_VERTICAL, 1);
             h.set_track(TRACK_X, 70);
         },
         true},
        {"vectorscope of rows",
         [](EmulatedHost& h) {
             h.set_check(CHECK_VECTORSCOPE, 1);
             h.set_track(TRACK_Y, 90);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HostFrame picture = HostFrame::with_margin(WIDTH, HEIGHT);
        draw_test_pattern(TestPattern::Bars75, picture);
        // Separate renders of each half, one host apiece.
        const HostFrame monitor = monitor_of(picture, c.configure);
        const HostFrame marked = monitor_of(picture, [&c](EmulatedHost& h) {
            c.configure(h);
            h.set_check(CHECK_POSITION, 1);
        });
        // Without this guard the test could pass with a position display that draws nothing, since
        // the left half would equal the source.
        ASSERT_FALSE(marked.same_picture(picture));

        PatternInput input(TestPattern::Bars75, WIDTH, HEIGHT, 2);
        CapturingOutput captured;
        EmulatedHost host(GetFilterTable());
        c.configure(host);
        host.init();
        PositionStage position(host);
        // The stage's own frame is handed over by reference when the output asks for it, so
        // `position` has to outlive `side_by_side`. Declaring it first ensures that.
        SideBySideOutput side_by_side(captured, [&position]() -> const HostFrame& { return position.marked(); },
                                      c.below);
        Progress quiet(false, std::nullopt);
        const Result<RenderedFrames> written =
            render_frames(input, side_by_side, host, FrameRange{}, quiet, StopToken(), {&position});
        host.exit();
        ASSERT_TRUE(written.ok()) << written.error();
        // Needed before the loop, which would pass without checking anything if no frame had been
        // captured.
        ASSERT_EQ(captured.frames.size(), 2u);
        for (const HostFrame& composed : captured.frames) {
            ASSERT_EQ(composed.width(), c.below ? WIDTH : 2 * WIDTH);
            ASSERT_EQ(composed.height(), c.below ? 2 * HEIGHT : HEIGHT);
            EXPECT_TRUE(holds_at(composed, 0, 0, marked));
            // The monitor starts where the position display ends: at (180, 0) on the right or (0,
            // 120) below.
            EXPECT_TRUE(holds_at(composed, c.below ? 0 : WIDTH, c.below ? HEIGHT : 0, monitor));
        }
        // The position display was switched on for its own call only.
        EXPECT_EQ(host.check(CHECK_POSITION), 0);
    }
}

}  // namespace
