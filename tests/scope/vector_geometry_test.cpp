/*
 * Checks how a canvas size becomes a divisor and margins, and how a coordinate pair becomes a
 * canvas point through them. The first test fixes the geometry for ordinary and extreme sizes; the
 * second takes one such geometry and follows points through it.
 */
#include "scope/vector_geometry.h"

#include <gtest/gtest.h>

using namespace vistrace;

namespace {

TEST(VectorGeometry, DivisorSquareAndMarginsForCommonAndLimitingSizes) {
    struct Case {
        int32_t width, height;
        int32_t divisor, side, margin_x, margin_y;
    };
    // At 720 x 480 the divisor 9 gives a side of 4096 / 9 = 455, and the margins are (720 - 455) /
    // 2 = 132 and (480 - 455) / 2 = 12, both truncated.
    const Case cases[] = {
        {720, 576, 8, 512, 104, 32},
        {720, 480, 9, 455, 132, 12},
        {640, 480, 9, 455, 92, 12},
        {512, 512, 8, 512, 0, 0},
        {100, 576, 41, 99, 0, 238},  // the width limits
        {105, 105, 39, 105, 0, 0},   // 4096 / 105 = 39.0095 rounds down
        {1022, 1022, 4, 1024, -1, -1},  // the square reaches past the edges
        // Sizes a host should never hand in still give a divisor of at least 1.
        {1, 1, 4096, 1, 0, 0},
        {500000, 500000, 1, 4096, 247952, 247952},
        {409601, 409601, 1, 4096, 202752, 202752},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const VectorGeometry geometry = compute_vector_geometry(c.width, c.height);
        EXPECT_EQ(geometry.vector_divisor, c.divisor);
        EXPECT_EQ(4096 / geometry.vector_divisor, c.side);
        EXPECT_EQ(geometry.margin_x, c.margin_x);
        EXPECT_EQ(geometry.margin_y, c.margin_y);
    }
}

TEST(VectorGeometry, PointTruncatesEachQuotientBeforeAddingTheMargin) {
    const VectorGeometry geometry = compute_vector_geometry(720, 576);
    struct Case {
        int32_t u, v, x, y;
    };
    // -7 / 8 truncates to 0, giving 104; adding the margin before dividing would give 103.
    const Case cases[] = {
        {0, 0, 104, 32},        {-7, -7, 104, 32},      {7, 7, 104, 32},
        {8, 15, 105, 33},       {2048, 2047, 360, 287}, {4096, 4095, 616, 543},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "u " << c.u << ", v " << c.v);
        const CanvasPoint point = vector_point(geometry, c.u, c.v);
        EXPECT_EQ(point.x, c.x);
        EXPECT_EQ(point.y, c.y);
    }
}

}  // namespace
