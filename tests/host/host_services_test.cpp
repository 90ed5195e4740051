// How the plug-in copes with what the host's services answer: frames it does
// not have, a saving flag that changes between frames, and requests whose
// geometry breaks the host's usual promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "emuhost/emulated_host.h"
#include "host/filter_table.h"
#include "tests/support/host_run.h"
#include "tests/support/layouts.h"

using namespace vistrace;

namespace {

// Keeps the module between on_init and on_exit for the length of each test, so RGB layouts have
// their row buffer.
class HostServicesTest : public ::testing::Test {
protected:
    void SetUp() override { host.init(); }
    void TearDown() override { host.exit(); }

    EmulatedHost host{GetFilterTable()};
};

// Walks the whole storage of a frame, not just its picture, so a stray write anywhere in it is
// noticed. It also works for frames whose geometry describes no picture.
bool holds_only_canary(const HostFrame& frame) {
    return std::all_of(frame.storage().begin(), frame.storage().end(), [](const YcPixel& p) {
        return p.y == CANARY.y && p.cb == CANARY.cb && p.cr == CANARY.cr;
    });
}

std::vector<Layout> all_layouts() {
    std::vector<Layout> layouts(std::begin(RGB_LAYOUTS), std::end(RGB_LAYOUTS));
    layouts.insert(layouts.end(), std::begin(OTHER_LAYOUTS), std::end(OTHER_LAYOUTS));
    return layouts;
}

TEST_F(HostServicesTest, FramesTheHostDoesNotHaveAreSkipped) {
    for (const Layout& layout : all_layouts()) {
        SCOPED_TRACE(layout.name);
        select_layout(host, layout);
        host.set_track(TRACK_WIDTH, 12);
        // With a span of 0 this run is the reference for a window in which no neighbour can be
        // had.
        host.set_track(TRACK_SPAN, 0);
        const HostRun alone = run_frame(host, 320, 240, 7);
        host.set_track(TRACK_SPAN, 5);
        // Answers each request for a frame with null, as a host does for a frame it cannot supply.
        host.set_frame_source([](int32_t) -> const HostFrame* { return nullptr; });
        const HostRun window = run_frame(host, 320, 240, 7);
        // Removes the source again, so the next layout's reference run is not affected by it.
        host.set_frame_source(nullptr);

        EXPECT_EQ(window.result, 1);
        EXPECT_TRUE(window.picture.same_picture(alone.picture));
        EXPECT_TRUE(window.margins_intact);
        const bool drawn = layout.position != 1;
        // A span of 5 makes ten requests, two for each step, and a null answer does not end the
        // asking early. Layouts at position 1 make none.
        EXPECT_EQ(window.count(ServiceCall::GetCachedFrame), drawn ? 10 : 0);
        // A missing frame must not cost a row conversion either.
        EXPECT_EQ(window.count(ServiceCall::ConvertRowToRgb), alone.count(ServiceCall::ConvertRowToRgb));
    }
}

TEST_F(HostServicesTest, FramesAreLeftAloneExactlyWhileTheHostSaves) {
    for (const Layout& layout : all_layouts()) {
        SCOPED_TRACE(layout.name);
        select_layout(host, layout);
        host.set_track(TRACK_SPAN, 2);
        // Taken while the saving flag is off; the reset at the end of the loop body guarantees
        // that for the next layout.
        const HostRun expected = run_frame(host, 320, 240, 3);
        // Switches back and forth to show that the flag is asked for on each frame and that
        // nothing lingers from the frame before.
        for (const bool saving : {true, false, true, false}) {
            SCOPED_TRACE(saving ? "saving" : "not saving");
            host.set_saving(saving);
            const HostRun run = run_frame(host, 320, 240, 3);
            EXPECT_EQ(run.result, 1);
            if (saving) {
                EXPECT_FALSE(run.exchanged);
                EXPECT_TRUE(run.picture.same_picture(gradient_frame(320, 240, 3)));
                EXPECT_TRUE(run.other.same_picture(guarded_frame(320, 240)));
                // The saving query must come first and be the sole call: no frame is fetched and
                // no row converted. The size is asserted because the next line reads element 0.
                ASSERT_EQ(run.calls.size(), 1u);
                EXPECT_EQ(run.calls[0].kind, ServiceCall::QuerySaving);
            } else {
                EXPECT_EQ(run.exchanged, expected.exchanged);
                EXPECT_TRUE(run.picture.same_picture(expected.picture));
            }
            EXPECT_TRUE(run.margins_intact);
        }
        host.set_saving(false);
    }
}

TEST_F(HostServicesTest, RequestsWithNoAddressablePictureAreReturnedUntouched) {
    struct Case {
        const char* name;
        int32_t width, height, stride, max_height;
    };
    // Each case breaks one rule and keeps the others, for example a stride of 63 under a width of
    // 64, so a check that is dropped fails under its own name.
    const Case cases[] = {
        {"no columns", 0, 48, 80, 52},          {"negative width", -3, 48, 80, 52},
        {"no rows", 64, 0, 80, 52},             {"negative height", 64, -1, 80, 52},
        {"stride below width", 64, 48, 63, 52}, {"maximum height below height", 64, 48, 80, 47},
    };
    for (const Layout& layout : all_layouts()) {
        select_layout(host, layout);
        host.set_track(TRACK_SPAN, 5);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << layout.name << ", " << c.name);
            HostFrame edit(c.width, c.height, c.stride, c.max_height, CANARY, 64);
            // A copy has the same odd geometry and the same canary fill as the edit frame.
            HostFrame temp = edit;
            // Calls the host directly because run_frame takes only a width and a height, while
            // these cases need a stride and a maximum height of their own.
            const EmulatedHost::Outcome outcome = host.process(0, edit, temp);
            EXPECT_EQ(outcome.result, 1);
            EXPECT_FALSE(outcome.result_in_temp);
            EXPECT_TRUE(holds_only_canary(edit));
            EXPECT_TRUE(holds_only_canary(temp));
        }
    }
}

}  // namespace
