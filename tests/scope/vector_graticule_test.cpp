#include "scope/vector_graticule.h"

#include <gtest/gtest.h>

#include <climits>

#include "canvas/draw.h"
#include "emuhost/host_frame.h"
#include "scope/vector_targets.h"

using namespace vistrace;

namespace {

// Guide values that land far outside every canvas, so the picture shows the rest alone.
constexpr int32_t GUIDE_OFF = 1000000;
const YcPixel PADDING{-5, 77, -77};

ScopeSettings guides(int32_t guide1, int32_t guide2, int32_t ccir601 = 0) {
    ScopeSettings settings{};
    settings.track_guide1 = guide1;
    settings.track_guide2 = guide2;
    settings.check_ccir601 = ccir601;
    return settings;
}

HostFrame graticule(int32_t width, int32_t height, int32_t guide1, int32_t guide2, int32_t ccir601 = 0) {
    HostFrame frame(width, height, width + 8, height + 3, PADDING);
    clear_canvas(frame.view(), false);
    draw_vector_graticule(frame.view(), compute_vector_geometry(width, height), guides(guide1, guide2, ccir601));
    return frame;
}

bool is_black(const YcPixel& p) { return p.y == 0 && p.cb == 0 && p.cr == 0; }

TEST(VectorGraticule, AxesCrossTheSquareAtU2047AndV2047) {
    struct Case {
        int32_t width, height;
        int32_t column, row;  // of the vertical and the horizontal axis
        int32_t top, bottom, left, right;  // rows and columns the axes span, ends excluded
    };
    const Case cases[] = {
        {720, 576, 359, 287, 32, 544, 104, 616}, {720, 480, 359, 239, 12, 468, 132, 588},
        {640, 480, 319, 239, 12, 468, 92, 548},  {512, 512, 255, 255, 0, 512, 0, 512},
        {100, 576, 49, 287, 238, 338, 0, 100},   {105, 105, 52, 52, 0, 105, 0, 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const HostFrame frame = graticule(c.width, c.height, GUIDE_OFF, GUIDE_OFF);
        // Lit over its whole span; a target stroke may cross it in its own colour.
        auto column_marked = [&](int32_t x) {
            for (int32_t y = c.top; y < c.bottom; ++y)
                if (frame.at(x, y).y == 0) return false;
            return true;
        };
        auto row_marked = [&](int32_t y) {
            for (int32_t x = c.left; x < c.right; ++x)
                if (frame.at(x, y).y == 0) return false;
            return true;
        };
        EXPECT_TRUE(column_marked(c.column));
        EXPECT_FALSE(column_marked(c.column - 1));
        EXPECT_FALSE(column_marked(c.column + 1));
        EXPECT_TRUE(row_marked(c.row));
        EXPECT_FALSE(row_marked(c.row - 1));
        EXPECT_FALSE(row_marked(c.row + 1));
        // The axes stop at the square.
        if (c.top > 0) {
            EXPECT_TRUE(is_black(frame.at(c.column, c.top - 1)));
        }
        if (c.left > 0) {
            EXPECT_TRUE(is_black(frame.at(c.left - 1, c.row)));
        }
    }
}

TEST(VectorGraticule, HexagonRunsThroughTheSaturatedColours) {
    const VectorGeometry geometry = compute_vector_geometry(720, 576);
    const CanvasPoint corners[6] = {{274, 32}, {529, 73}, {615, 329}, {446, 543}, {190, 502}, {104, 246}};
    const HostFrame frame = graticule(720, 576, GUIDE_OFF, GUIDE_OFF);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const CanvasPoint p = vector_point(geometry, HEXAGON_VERTICES[i].u, HEXAGON_VERTICES[i].v);
        EXPECT_EQ(p.x, corners[i].x);
        EXPECT_EQ(p.y, corners[i].y);
        const YcPixel& pixel = frame.at(p.x, p.y);
        EXPECT_EQ(pixel.y, 2047);
        EXPECT_EQ(pixel.cb, 0);
        EXPECT_EQ(pixel.cr, 0);
    }
}

TEST(VectorGraticule, GuidesAreDashedAlongTheSquareInTheCanvasPhase) {
    // At 720 x 576 guide 100 is column 104 + 12 and guide 200 row 32 + 25.
    const HostFrame without = graticule(720, 576, GUIDE_OFF, GUIDE_OFF);
    const HostFrame with = graticule(720, 576, 100, 200);
    for (int32_t y = 0; y < 576; ++y) {
        if (y == 57) continue;  // the crossing belongs to the dashed row
        const bool on_guide = y >= 32 && y < 544 && is_black(without.at(116, y));
        EXPECT_EQ(with.at(116, y).y, on_guide ? dash_luma(y) : without.at(116, y).y) << "row " << y;
    }
    for (int32_t x = 0; x < 720; ++x) {
        const bool on_guide = x >= 104 && x < 616 && is_black(without.at(x, 57));
        EXPECT_EQ(with.at(x, 57).y, on_guide ? dash_luma(x) : without.at(x, 57).y) << "column " << x;
    }
    for (int32_t y = 0; y < 576; ++y) {
        for (int32_t x = 0; x < 720; ++x) {
            if (x == 116 || y == 57) continue;
            ASSERT_EQ(with.at(x, y).y, without.at(x, y).y) << x << "," << y;
        }
    }
}

TEST(VectorGraticule, Ccir601MovesOnlyTheTargetMarks) {
    const HostFrame full = graticule(720, 576, 100, 200, 0);
    const HostFrame ccir = graticule(720, 576, 100, 200, 1);
    const HostFrame ccir2 = graticule(720, 576, 100, 200, 2);  // only 1 ticks the box
    EXPECT_TRUE(full.same_picture(ccir2));
    // Where either set of marks lies, the two pictures may differ; nowhere else.
    HostFrame marks(720, 576, 720, 576);
    const VectorGeometry geometry = compute_vector_geometry(720, 576);
    for (const auto* table : {&TARGETS_DEFAULT, &TARGETS_CCIR601})
        for (const VectorTarget& t : *table) draw_target_mark(marks.view(), t.a, t.b, geometry, PEN_WHITE);
    int32_t differing = 0;
    for (int32_t y = 0; y < 576; ++y) {
        for (int32_t x = 0; x < 720; ++x) {
            const YcPixel& a = full.at(x, y);
            const YcPixel& b = ccir.at(x, y);
            if (a.y == b.y && a.cb == b.cb && a.cr == b.cr) continue;
            ++differing;
            EXPECT_FALSE(is_black(marks.at(x, y))) << x << "," << y;
        }
    }
    EXPECT_GT(differing, 0);
}

TEST(VectorGraticule, WritesNothingOutsideTheCanvas) {
    struct Case {
        int32_t width, height, guide1, guide2;
    };
    // The limiting dimensions put 4095 one pixel past the edge; at 1022 the
    // square is wider than the canvas.
    const Case cases[] = {
        {105, 105, 4095, 4095},       {117, 117, 4095, 4095},       {195, 195, 4095, 4095},
        {273, 273, 4095, 4095},       {315, 315, 4095, 4095},       {455, 455, 4095, 4095},
        {720, 455, 4095, 4095},       {1022, 1022, INT_MIN, INT_MAX}, {1022, 1022, INT_MAX, INT_MIN},
        {97, 61, -9, -100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", guides " << c.guide1 << " " << c.guide2);
        const HostFrame frame = graticule(c.width, c.height, c.guide1, c.guide2);
        const auto& storage = frame.storage();
        for (size_t i = 0; i < storage.size(); ++i) {
            const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(frame.stride()));
            const int32_t y = static_cast<int32_t>(i / static_cast<size_t>(frame.stride()));
            if (x < c.width && y < c.height) continue;
            ASSERT_EQ(storage[i].y, PADDING.y) << x << "," << y;
            ASSERT_EQ(storage[i].cb, PADDING.cb);
            ASSERT_EQ(storage[i].cr, PADDING.cr);
        }
    }
}

TEST(VectorGraticule, PositionsPastTheEdgeAreLeftOut) {
    // At 105 x 105 the coordinate 4095 falls on column and row 105, one past the edge.
    const HostFrame edge = graticule(105, 105, GUIDE_OFF, GUIDE_OFF);
    EXPECT_TRUE(graticule(105, 105, 4095, 4095).same_picture(edge));
    // The hexagon ends at the edge exactly as the same lines drawn on a wider canvas.
    HostFrame wider(106, 106, 106, 106);
    draw_vector_graticule(wider.view(), compute_vector_geometry(105, 105), guides(GUIDE_OFF, GUIDE_OFF));
    for (int32_t y = 0; y < 105; ++y) {
        for (int32_t x = 0; x < 105; ++x) {
            ASSERT_EQ(edge.at(x, y).y, wider.at(x, y).y) << x << "," << y;
            ASSERT_EQ(edge.at(x, y).cb, wider.at(x, y).cb) << x << "," << y;
        }
    }
    // A negative guide that still falls inside the canvas is drawn where it falls.
    EXPECT_FALSE(graticule(720, 576, -9, GUIDE_OFF).same_picture(graticule(720, 576, GUIDE_OFF, GUIDE_OFF)));
}

}  // namespace
