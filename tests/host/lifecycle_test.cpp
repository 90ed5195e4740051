/*
 * Checks how the plug-in's RGB row buffer lives between on_init and on_exit, and what is drawn
 * when it is absent or too small. The fixture starts each test with no buffer and builds its
 * expected pictures either from a normal run or from the canvas and graticule functions.
 * Allocation hooks make allocations fail or count them, and the log of row conversions shows
 * whether traces were drawn. Order matters throughout: a reference run ends with on_exit, so it
 * has to come before the state under test is set up.
 */
#include "host/lifecycle.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "canvas/draw.h"
#include "emuhost/emulated_host.h"
#include "host/filter_table.h"
#include "host/callbacks.h"
#include "scope/waveform_graticule.h"
#include "tests/support/allocation_hook.h"
#include "tests/support/host_run.h"
#include "tests/support/layouts.h"

using namespace vistrace;

namespace {

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { host.exit(); }  // the state at load: no RGB rows
    void TearDown() override { host.exit(); }

    // on_init with its allocation failing; the plug-in allocates its RGB rows with the nothrow form.
    void init_failing() {
        // Lives to the end of this function, so the failure covers on_init and not the frames that
        // follow.
        const AllocationFailure failure;
        // on_init reports success even so; the lost buffer shows only in what is drawn.
        EXPECT_EQ(host.init(), 1);
    }

    // The monitor of a frame on the current settings after a successful on_init.
    HostFrame reference(int32_t width, int32_t height) {
        // Leaves the host without a buffer again, so call it before the on_init a test is about.
        // It uses the settings selected at the time of the call.
        host.init();
        HostRun run = run_frame(host, width, height);
        host.exit();
        return std::move(run.picture);
    }

    // What a waveform layout shows with no trace: the clear canvas and its graticule.
    HostFrame graticule_only(int32_t width, int32_t height) {
        std::array<int32_t, TRACK_COUNT> tracks{};
        std::array<int32_t, CHECK_COUNT> checks{};
        // Reads the settings back from the host, so the expected picture follows whatever layout
        // and trackbars the test has chosen.
        for (int32_t i = 0; i < TRACK_COUNT; ++i) tracks[static_cast<size_t>(i)] = host.track(i);
        for (int32_t i = 0; i < CHECK_COUNT; ++i) checks[static_cast<size_t>(i)] = host.check(i);
        // Decoding takes the frame size as well, so width and height must be those of the frame
        // being compared.
        const ScopeSettings settings = decode_scope_settings(tracks.data(), checks.data(), width, height);
        HostFrame canvas = guarded_frame(width, height);
        clear_canvas(canvas.view(), settings.invert);
        draw_wave_graticule(canvas.view(), settings);
        return canvas;
    }

    // Checks that an RGB layout drew its graticule, converted no row and wrote nothing outside the picture.
    void expect_graticule_only(const HostRun& run, int32_t width, int32_t height) {
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.exchanged);
        EXPECT_TRUE(run.picture.same_picture(graticule_only(width, height)));
        // With the picture check alone, rows could still be converted and then thrown away.
        EXPECT_EQ(run.count(ServiceCall::ConvertRowToRgb), 0);
        EXPECT_TRUE(run.margins_intact);
    }

    EmulatedHost host{GetFilterTable()};
};

TEST_F(LifecycleTest, FailedInitAllocationLeavesRgbLayoutsWithTheGraticuleAndNoRetry) {
    for (const Layout& layout : RGB_LAYOUTS) {
        SCOPED_TRACE(layout.name);
        select_layout(host, layout);
        host.set_track(TRACK_WIDTH, 30);
        init_failing();
        // Starts after the failed on_init, so it counts only what the two frames try to allocate.
        const AllocationCounter counter;
        for (int32_t frame = 0; frame < 2; ++frame) expect_graticule_only(run_frame(host, 720, 480, frame), 720, 480);
        EXPECT_EQ(counter.nothrow_count(), 0) << "a failed allocation is retried only by the next on_init";
        host.exit();
    }
}

TEST_F(LifecycleTest, FailedInitAllocationLeavesTheOtherLayoutsAsTheyWere) {
    for (const Layout& layout : OTHER_LAYOUTS) {
        SCOPED_TRACE(layout.name);
        select_layout(host, layout);
        host.set_track(TRACK_WIDTH, 30);
        // Must come before init_failing, because reference runs a successful on_init and on_exit
        // of its own.
        const HostFrame expected = reference(720, 480);
        init_failing();
        const HostRun run = run_frame(host, 720, 480);
        EXPECT_TRUE(run.picture.same_picture(expected));
        EXPECT_TRUE(run.margins_intact);
        host.exit();
    }
}

TEST_F(LifecycleTest, NextInitAllocatesAgainAfterAFailure) {
    select_layout(host, RGB_LAYOUTS[0]);
    const HostFrame expected = reference(720, 480);
    init_failing();
    // Follows the failed on_init with no on_exit between them.
    host.init();
    const HostRun run = run_frame(host, 720, 480);
    EXPECT_TRUE(run.picture.same_picture(expected));
    // Guards against a reference that itself lacks its traces, which would make the comparison
    // above pass for nothing.
    EXPECT_FALSE(run.picture.same_picture(graticule_only(720, 480))) << "the traces are back";
    EXPECT_EQ(run.count(ServiceCall::ConvertRowToRgb), 480);
}

TEST_F(LifecycleTest, FailedGrowthSkipsLargeFramesAndKeepsTheBufferForFramesItFits) {
    select_layout(host, RGB_LAYOUTS[0]);
    host.set_track(TRACK_Y, 400);
    const HostFrame expected = reference(720, 480);
    host.init();
    // Starts after on_init, so the first allocation is not counted.
    const AllocationCounter counter;
    {
        const AllocationFailure failure;
        // 1000 x 600 is larger than the buffer on_init made, so the frame asks for a growth, and
        // that growth fails.
        expect_graticule_only(run_frame(host, 1000, 600), 1000, 600);
    }
    EXPECT_EQ(counter.nothrow_count(), 1);
    // Allocation works again by now, yet the frame is still skipped: the earlier failure is
    // remembered.
    expect_graticule_only(run_frame(host, 1000, 600), 1000, 600);
    EXPECT_EQ(counter.nothrow_count(), 1) << "a failed growth is retried only by the next on_init";

    // The failed growth must not have cost the old buffer, which still holds a 720 x 480 frame.
    const HostRun fits = run_frame(host, 720, 480);
    EXPECT_TRUE(fits.picture.same_picture(expected));
    EXPECT_EQ(fits.count(ServiceCall::ConvertRowToRgb), 480);

    // A second on_init without on_exit clears the remembered failure, so the large frame can grow
    // the buffer now.
    host.init();
    EXPECT_EQ(run_frame(host, 1000, 600).count(ServiceCall::ConvertRowToRgb), 600);
}

TEST_F(LifecycleTest, LargerFramesGrowTheBufferOnceAndAreConvertedWhole) {
    struct Step {
        int32_t width, height;
        int32_t allocations;
    };
    // Each growth keeps the larger of the old and the new extent in both directions.
    const Step steps[] = {{857, 10, 1}, {10, 577, 1}, {2048, 8, 1}, {900, 577, 0}, {856, 576, 0}, {2048, 600, 1}};
    for (const Layout& layout : RGB_LAYOUTS) {
        SCOPED_TRACE(layout.name);
        select_layout(host, layout);
        // Position and width stand at their maximums, so small frames such as 10 x 577 also run
        // with a selection far outside the picture.
        host.set_track(TRACK_X, 855);
        host.set_track(TRACK_Y, 575);
        host.set_track(TRACK_WIDTH, 856);
        host.init();
        for (const Step& step : steps) {
            SCOPED_TRACE(::testing::Message() << step.width << " x " << step.height);
            // A new counter for each step, so the expected numbers are per frame and not running
            // totals.
            const AllocationCounter counter;
            const HostRun run = run_frame(host, step.width, step.height);
            EXPECT_EQ(counter.nothrow_count(), step.allocations);
            EXPECT_EQ(run.count(ServiceCall::ConvertRowToRgb), step.height);
            for (const ServiceCall& call : run.calls) {
                if (call.kind == ServiceCall::ConvertRowToRgb) {
                    // The row conversion must cover the full frame width, not just the columns the
                    // buffer had before it grew.
                    EXPECT_EQ(call.arguments[2], step.width);
                }
            }
            EXPECT_TRUE(run.margins_intact);
        }
        // Gives the grown buffer back, so the next layout begins from the extent on_init
        // allocates.
        host.exit();
    }
}

TEST_F(LifecycleTest, ExitWithoutInitIsHarmless) {
    select_layout(host, RGB_LAYOUTS[1]);
    const HostFrame expected = reference(640, 360);
    // reference has already ended with on_exit, so these are a second and a third exit in a row.
    EXPECT_EQ(host.exit(), 1);
    EXPECT_EQ(host.exit(), 1);
    host.init();
    EXPECT_TRUE(run_frame(host, 640, 360).picture.same_picture(expected));
}

TEST_F(LifecycleTest, OutsideInitAndExitRgbLayoutsDrawNoTracesAndOthersDrawAsUsual) {
    for (const Layout& layout : RGB_LAYOUTS) {
        SCOPED_TRACE(layout.name);
        select_layout(host, layout);
        SCOPED_TRACE("before on_init");
        expect_graticule_only(run_frame(host, 640, 360), 640, 360);
        host.init();
        host.exit();
        // The earlier trace is still in scope, so a failure after on_exit prints both messages.
        SCOPED_TRACE("after on_exit");
        expect_graticule_only(run_frame(host, 640, 360), 640, 360);
    }
    for (const Layout& layout : OTHER_LAYOUTS) {
        SCOPED_TRACE(layout.name);
        select_layout(host, layout);
        const HostFrame expected = reference(640, 360);
        // Runs with no on_init in force, because reference has just called on_exit.
        const HostRun run = run_frame(host, 640, 360);
        EXPECT_TRUE(run.picture.same_picture(expected));
        EXPECT_TRUE(run.margins_intact);
    }
}

}  // namespace
