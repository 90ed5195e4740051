#include "emuhost/own_instance.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/filter_table.h"
#include "tests/support/host_run.h"
#include "tests/support/layouts.h"

using namespace vistrace;

namespace {

struct Size {
    int32_t width, height;
};

// Frames 0..count-1 of the gradient material through a host, each picture as the host goes on with it.
std::vector<HostFrame> run_frames(EmulatedHost& host, Size size, int32_t count) {
    std::vector<HostFrame> pictures;
    for (int32_t n = 0; n < count; ++n) {
        HostFrame edit = gradient_frame(size.width, size.height, n);
        HostFrame temp = guarded_frame(size.width, size.height);
        const EmulatedHost::Outcome outcome = host.process(n, edit, temp);
        pictures.push_back(outcome.result_in_temp ? std::move(temp) : std::move(edit));
    }
    return pictures;
}

void select_band(EmulatedHost& host, const Layout& layout) {
    select_layout(host, layout);
    host.set_track(TRACK_X, 0);
    host.set_track(TRACK_Y, 0);
    host.set_track(TRACK_WIDTH, 856);
}

// Two hosts, each with an instance of its own, tracing at once on two
// threads frames of sizes that make each grow its block in its own way.
TEST(OwnInstance, TwoHostsOnTwoThreadsDrawWhatTheModuleInstanceDrawsAlone) {
    const Size sizes[2] = {{1280, 720}, {640, 360}};
    constexpr int32_t FRAMES = 3;
    std::vector<Layout> layouts(std::begin(RGB_LAYOUTS), std::end(RGB_LAYOUTS));
    layouts.insert(layouts.end(), std::begin(OTHER_LAYOUTS), std::end(OTHER_LAYOUTS));
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<HostFrame> expected[2];
        for (int32_t h = 0; h < 2; ++h) {
            EmulatedHost module_host(GetFilterTable());
            select_band(module_host, layout);
            module_host.init();
            expected[h] = run_frames(module_host, sizes[h], FRAMES);
            module_host.exit();
        }
        std::vector<HostFrame> actual[2];
        std::vector<std::thread> threads;
        for (int32_t h = 0; h < 2; ++h) {
            threads.emplace_back([&, h] {
                EmulatedHost host(GetFilterTable(), own_instance());
                select_band(host, layout);
                host.init();
                actual[h] = run_frames(host, sizes[h], FRAMES);
                host.exit();
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (int32_t h = 0; h < 2; ++h) {
            ASSERT_EQ(actual[h].size(), expected[h].size());
            for (size_t n = 0; n < expected[h].size(); ++n)
                EXPECT_TRUE(actual[h][n].same_picture(expected[h][n])) << "host " << h << " frame " << n;
        }
    }
}

// Each instance has its own lifecycle: one opened leaves another without
// scratch, whose RGB layouts then trace nothing, as the module's do outside
// on_init..on_exit.
TEST(OwnInstance, LifecyclesAreSeparate) {
    EmulatedHost opened(GetFilterTable(), own_instance());
    EmulatedHost closed(GetFilterTable(), own_instance());
    EmulatedHost module_host(GetFilterTable());
    for (EmulatedHost* host : {&opened, &closed, &module_host}) select_band(*host, RGB_LAYOUTS[0]);
    module_host.init();
    opened.init();
    const HostRun traced = run_frame(opened, 640, 360);
    const HostRun untraced = run_frame(closed, 640, 360);
    EXPECT_TRUE(traced.picture.same_picture(run_frame(module_host, 640, 360).picture));
    EXPECT_EQ(traced.count(ServiceCall::ConvertRowToRgb), 360);
    EXPECT_EQ(untraced.count(ServiceCall::ConvertRowToRgb), 0);
    module_host.exit();
    EXPECT_EQ(run_frame(opened, 640, 360).count(ServiceCall::ConvertRowToRgb), 360) << "the module's on_exit is not this one's";
    opened.exit();
}

}  // namespace
