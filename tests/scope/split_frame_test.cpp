/*
 * Draws the same frame on two emulated hosts, one with a single plug-in instance and one whose
 * frame callback divides the work among several, and requires equal pictures. The split callback
 * is handed a function that decides how the shares run, in sequence or on threads, so one
 * comparison covers both. The first test sweeps layouts, settings and share counts, and the second
 * includes an instance that was never opened. Both hosts of a pair must get the same settings, or
 * the comparison means nothing.
 */
#include "scope/split_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "emuhost/own_instance.h"
#include "host/callbacks.h"
#include "host/filter_table.h"
#include "tests/support/host_run.h"
#include "tests/support/layouts.h"

using namespace vistrace;

namespace {

// Shares run one after the other, or each on a thread of its own.
void in_turn(int32_t count, const std::function<void(int32_t)>& trace) {
    for (int32_t i = count - 1; i >= 0; --i) trace(i);  // backwards: the order must not matter
}
// Each thread receives its own copy of trace.
void at_once(int32_t count, const std::function<void(int32_t)>& trace) {
    std::vector<std::thread> threads;
    for (int32_t i = 0; i < count; ++i) threads.emplace_back(trace, i);
    // All shares have finished when this returns, so the caller may use the picture. Destroying a
    // thread that is still joinable would end the program.
    for (std::thread& thread : threads) thread.join();
}

// A host whose plug-in splits every frame's lines across instances of its own.
PluginCalls split_across(int32_t count, RunParts run_parts) {
    // Shared ownership keeps the instances alive after this function returns, for as long as a
    // callback holds them. Each instance is allocated on its own, so its address stays valid when
    // the vector grows.
    auto plugins = std::make_shared<std::vector<std::unique_ptr<PluginInstance>>>();
    for (int32_t i = 0; i < count; ++i) plugins->push_back(std::make_unique<PluginInstance>());
    auto pointers = std::make_shared<std::vector<PluginInstance*>>();
    for (auto& plugin : *plugins) pointers->push_back(plugin.get());
    return PluginCalls{
        [plugins](FilterInstance*) {
            for (auto& plugin : *plugins) init_instance(*plugin);
            return 1;
        },
        [plugins](FilterInstance*) {
            for (auto& plugin : *plugins) exit_instance(*plugin);
            return 1;
        },
        [plugins, pointers, run_parts](FilterInstance* instance, FrameRequest* request) {
            // The body never reads plugins; capturing it keeps alive the instances that the raw
            // pointers refer to.
            return process_frame_split(*pointers, run_parts, instance, request);
        },
    };
}

struct Case {
    const char* name;
    int32_t track_channels, no_join, span, width;
};

// Every layout, joined and not, over a window of frames, split two, three
// and seven ways, in turn and at once: the pictures of one instance alone.
TEST(SplitFrame, SharesOfTheLinesDrawWhatOneInstanceDraws) {
    const Case cases[] = {
        {"all channels joined, span 1", 0, 0, 1, 856},
        {"one channel joined", 1, 0, 0, 856},
        {"points, a partial band", 0, 1, 0, 300},
    };
    std::vector<Layout> layouts(std::begin(RGB_LAYOUTS), std::end(RGB_LAYOUTS));
    layouts.insert(layouts.end(), std::begin(OTHER_LAYOUTS), std::end(OTHER_LAYOUTS));
    std::vector<HostFrame> material;
    for (int32_t n = 0; n < 8; ++n) material.push_back(gradient_frame(640, 360, n));
    const auto configure = [&material](EmulatedHost& host, const Layout& layout, const Case& c) {
        select_layout(host, layout);
        host.set_track(TRACK_X, 20);
        host.set_track(TRACK_Y, 20);
        host.set_track(TRACK_WIDTH, c.width);
        host.set_track(TRACK_CHANNELS, c.track_channels);
        host.set_track(TRACK_SPAN, c.span);
        host.set_check(CHECK_NO_JOIN, c.no_join);
        host.set_frame_source([&material](int32_t n) -> const HostFrame* {
            // Requests outside 0 to 7 get null. Otherwise the host receives a pointer into
            // material, which must therefore neither grow nor go away while a host can still ask
            // for frames.
            return n >= 0 && n < static_cast<int32_t>(material.size()) ? &material[static_cast<size_t>(n)] : nullptr;
        });
    };
    for (const Layout& layout : layouts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << layout.name << ", " << c.name);
            EmulatedHost alone(GetFilterTable(), own_instance());
            configure(alone, layout, c);
            alone.init();
            const HostRun expected = run_frame(alone, 640, 360, 3);
            // Neither 640 nor 360 is a multiple of 7, so seven shares of a full frame's lines
            // cannot all be equal: 360 is 7 x 51 with 3 left over.
            for (const int32_t parts : {2, 3, 7}) {
                for (const RunParts& run_parts : {RunParts(in_turn), RunParts(at_once)}) {
                    EmulatedHost split(GetFilterTable(), split_across(parts, run_parts));
                    configure(split, layout, c);
                    split.init();
                    const HostRun actual = run_frame(split, 640, 360, 3);
                    EXPECT_TRUE(actual.picture.same_picture(expected.picture)) << parts << " shares";
                    EXPECT_TRUE(actual.margins_intact);
                    split.exit();
                }
            }
        }
    }
}

// A share whose instance has no scratch (never opened) leaves the lines to
// the instances before it, and the picture as one instance draws it.
TEST(SplitFrame, AnInstanceWithoutRoomLeavesItsShareToTheOthers) {
    PluginInstance first, second, unopened;
    // The split host below gets empty init and exit callbacks, so these two are opened by hand.
    first.open();
    second.open();
    PluginInstance* const plugins[] = {&first, &second, &unopened};
    EmulatedHost split(GetFilterTable(), PluginCalls{{}, {}, [&plugins](FilterInstance* instance, FrameRequest* request) {
                                                         return process_frame_split(plugins, in_turn, instance, request);
                                                     }});
    EmulatedHost alone(GetFilterTable(), own_instance());
    for (EmulatedHost* host : {&split, &alone}) {
        select_layout(*host, RGB_LAYOUTS[0]);
        host->set_track(TRACK_Y, 0);
        host->set_track(TRACK_WIDTH, 856);
    }
    alone.init();
    EXPECT_TRUE(run_frame(split, 640, 360).picture.same_picture(run_frame(alone, 640, 360).picture));
}

}  // namespace
