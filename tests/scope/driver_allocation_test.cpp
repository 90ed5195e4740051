// Once the first frame of a size is through, drawing a frame allocates nothing.
#include <gtest/gtest.h>

#include <vector>

#include "emuhost/emulated_host.h"
#include "host/filter_table.h"
#include "host/callbacks.h"
#include "tests/support/allocation_hook.h"

using namespace vistrace;

namespace {

// Luma runs from -200 to 4399, so it leaves 0..4096 at both ends. The remainder keeps its sign in
// C++, so Cb and Cr fall anywhere within -2299..2299.
HostFrame varied(int32_t width, int32_t height, int32_t seed) {
    HostFrame frame = HostFrame::with_margin(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            frame.at(x, y) = YcPixel{static_cast<int16_t>((x * 53 + y * 19 + seed) % 4600 - 200),
                                     static_cast<int16_t>((x * 29 - y * 13 + seed) % 2300),
                                     static_cast<int16_t>((y * 31 - x * 7 - seed) % 2300)};
    return frame;
}

TEST(DriverAllocation, NoFrameAfterTheFirstAllocates) {
    struct Layout {
        const char* name;
        int32_t vectorscope, rgb, vertical, position;
    };
    const Layout layouts[] = {{"vectorscope columns", 1, 0, 1, 0}, {"vectorscope rows", 1, 0, 0, 0},
                              {"rgb columns", 0, 1, 1, 0},         {"rgb rows", 0, 1, 0, 0},
                              {"yc columns", 0, 0, 1, 0},          {"yc rows", 0, 0, 0, 0},
                              {"position columns", 0, 0, 1, 1},    {"position rows", 0, 0, 0, 1}};
    // 860 x 580 outgrows the RGB rows allocated at load, so the first frame grows them.
    const int32_t width = 860, height = 580;
    std::vector<HostFrame> clip;
    for (int32_t n = 0; n < 3; ++n) clip.push_back(varied(width, height, n * 97));
    EmulatedHost host(GetFilterTable());
    // Frame 1 with a span of 1 needs frames 0 and 2, and the clip of three holds both, so the
    // measured call has its whole window.
    host.set_frame_source([&clip](int32_t n) -> const HostFrame* {
        return n >= 0 && n < static_cast<int32_t>(clip.size()) ? &clip[static_cast<size_t>(n)] : nullptr;
    });
    for (const Layout& layout : layouts) {
        for (const bool full_band : {false, true}) {
            for (const int32_t no_join : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << layout.name << (full_band ? ", full band" : ", one line")
                                                  << (no_join ? ", no join" : ", joined"));
                // Loading and unloading around each combination keeps it from profiting from
                // memory that an earlier one had already grown.
                host.init();
                host.set_check(CHECK_VECTORSCOPE, layout.vectorscope);
                host.set_check(CHECK_RGB, layout.rgb);
                host.set_check(CHECK_VERTICAL, layout.vertical);
                host.set_check(CHECK_POSITION, layout.position);
                host.set_check(CHECK_NO_JOIN, no_join);
                host.set_track(TRACK_SPAN, 1);
                host.set_track(TRACK_X, full_band ? 0 : 100);
                host.set_track(TRACK_Y, full_band ? 0 : 100);
                host.set_track(TRACK_WIDTH, full_band ? width : 3);
                HostFrame edit = clip[1];
                HostFrame temp = HostFrame::with_margin(width, height);
                // This call is the first frame of its size and may allocate, so it stays outside
                // the count. Both frames are also built before counting starts.
                host.process(1, edit, temp);
                int64_t allocations = 0;
                {
                    const AllocationCounter counter;
                    host.process(1, edit, temp);
                    // The count is read while the counter lives and checked after its scope, so
                    // whatever the test macro allocates is not counted.
                    allocations = counter.count();
                }
                EXPECT_EQ(allocations, 0);
                host.exit();
            }
        }
    }
}

}  // namespace
