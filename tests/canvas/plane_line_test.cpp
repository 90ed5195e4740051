// The plane line by runs against draw_line's pixel-by-pixel walk on the same
// bytes: every end point around a middle, both ways, and long random lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "canvas/line_walk.h"
#include "canvas/plane_line.h"

using namespace vistrace;

namespace {

// A plane with bytes past each row's end, so a run that spills over shows.
struct Plane {
    int32_t columns, rows;
    intptr_t stride;
    std::vector<uint8_t> bytes;

    Plane(int32_t c, int32_t r) : columns(c), rows(r), stride(c + 5), bytes(static_cast<size_t>(stride * (r + 2)), 7) {}
    uint8_t* at(int32_t x, int32_t y) { return bytes.data() + stride * (y + 1) + x; }
};

void expect_same_line(Plane& expected, Plane& actual, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t ink) {
    walk_line_pointer(expected.at(x0, y0), expected.stride, x0, y0, x1, y1, ink);
    paint_plane_line(actual.at(x0, y0), actual.stride, x1 - x0, y1 - y0, ink);
    ASSERT_TRUE(expected.bytes == actual.bytes) << "(" << x0 << "," << y0 << ") to (" << x1 << "," << y1 << ")";
}

TEST(PlaneLine, EveryLineFromTheMiddleMatchesTheWalk) {
    // Wide enough for middle runs of every store width, 32 and more included.
    const int32_t columns = 151, rows = 111;
    Plane expected(columns, rows), actual(columns, rows);
    const int32_t x0 = columns / 2, y0 = rows / 2;
    for (int32_t y1 = 0; y1 < rows; ++y1)
        for (int32_t x1 = 0; x1 < columns; ++x1) {
            const auto ink = static_cast<uint8_t>(1 + (x1 * 7 + y1) % 250);
            expect_same_line(expected, actual, x0, y0, x1, y1, ink);
            expect_same_line(expected, actual, x1, y1, x0, y0, static_cast<uint8_t>(ink + 1));
            if (HasFatalFailure()) return;
        }
}

TEST(PlaneLine, LongRandomLinesMatchTheWalk) {
    std::mt19937 random(23);
    const int32_t columns = 1100, rows = 700;
    Plane expected(columns, rows), actual(columns, rows);
    for (int32_t n = 0; n < 600; ++n) {
        const auto x0 = static_cast<int32_t>(random() % columns), y0 = static_cast<int32_t>(random() % rows);
        // Now and then one nearly along an axis: long runs, few of them.
        const bool flat = n % 3 == 0;
        const auto x1 = static_cast<int32_t>(random() % columns);
        const auto y1 = flat ? std::min(rows - 1, y0 + static_cast<int32_t>(random() % 4))
                             : static_cast<int32_t>(random() % rows);
        if (n % 2 == 0) {
            expect_same_line(expected, actual, x0, y0, x1, y1, static_cast<uint8_t>(1 + n % 200));
        } else {
            expect_same_line(expected, actual, y1 * columns / rows, x1 * rows / columns, y0 * columns / rows,
                             x0 * rows / columns, static_cast<uint8_t>(1 + n % 200));
        }
        if (HasFatalFailure()) return;
    }
}

TEST(PlaneLine, CoincidentEndsStoreNothing) {
    Plane plane(4, 3);
    const std::vector<uint8_t> before = plane.bytes;
    paint_plane_line(plane.at(2, 1), plane.stride, 0, 0, 9);
    EXPECT_TRUE(plane.bytes == before);
}

}  // namespace
