// draw_line against the plain step-by-step line that draw_line_clipped
// walks, on random end points inside the canvas.
#include <gtest/gtest.h>

#include <random>

#include "canvas/draw.h"
#include "emuhost/host_frame.h"
#include "tests/support/same_storage.h"

using namespace vistrace;

namespace {

TEST(DrawLineOracle, RandomLinesMatchThePlainLine) {
    std::mt19937 random(21);
    const int32_t width = 61, height = 47;
    HostFrame expected(width, height, width + 3, height + 1, YcPixel{-7, 7, -7});
    HostFrame actual = expected;
    for (int32_t n = 0; n < 4000; ++n) {
        // Short lines most of the time, as joins are; now and then across the canvas.
        const int32_t reach = n % 4 == 0 ? width : 4;
        auto near = [&](int32_t from, int32_t extent) {
            const int32_t to = from + static_cast<int32_t>(random() % static_cast<uint32_t>(2 * reach + 1)) - reach;
            return to < 0 ? 0 : (to >= extent ? extent - 1 : to);
        };
        const int32_t x0 = static_cast<int32_t>(random() % width), y0 = static_cast<int32_t>(random() % height);
        const int32_t x1 = near(x0, width), y1 = near(y0, height);
        const Pen& pen = PEN_TABLE[static_cast<size_t>(n % PEN_COUNT)];
        draw_line_clipped(expected.view(), x0, y0, x1, y1, pen);
        draw_line(actual.view(), x0, y0, x1, y1, pen);
        ASSERT_TRUE(same_storage(expected, actual)) << "(" << x0 << "," << y0 << ") to (" << x1 << "," << y1 << ")";
    }
}

// Every end point within reach of the middle: each slope, both ways, every
// run length the walk by runs makes.
TEST(DrawLineOracle, EveryLineFromTheMiddleMatchesThePlainLine) {
    const int32_t width = 97, height = 67, reach = 33;
    HostFrame expected(width, height, width, height, YcPixel{-7, 7, -7});
    HostFrame actual = expected;
    const int32_t x0 = width / 2, y0 = height / 2;
    for (int32_t y1 = y0 - reach; y1 <= y0 + reach; ++y1)
        for (int32_t x1 = 0; x1 < width; ++x1) {
            const Pen& pen = PEN_TABLE[static_cast<size_t>((x1 + y1) % PEN_COUNT)];
            draw_line_clipped(expected.view(), x0, y0, x1, y1, pen);
            draw_line(actual.view(), x0, y0, x1, y1, pen);
            draw_line_clipped(expected.view(), x1, y1, x0, y0, pen);
            draw_line(actual.view(), x1, y1, x0, y0, pen);
            ASSERT_TRUE(same_storage(expected, actual)) << "(" << x0 << "," << y0 << ") and (" << x1 << "," << y1 << ")";
        }
}

}  // namespace
