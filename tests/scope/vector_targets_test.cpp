#include "scope/vector_targets.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "emuhost/host_frame.h"

using namespace vistrace;

namespace {

using Pixels = std::set<std::pair<int32_t, int32_t>>;

bool same(const YcPixel& a, const YcPixel& b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

// The pixels that differ from black, each of which must carry `pen`.
Pixels painted(const HostFrame& frame, const Pen& pen) {
    Pixels pixels;
    for (int32_t y = 0; y < frame.height(); ++y) {
        for (int32_t x = 0; x < frame.width(); ++x) {
            if (same(frame.at(x, y), YcPixel{0, 0, 0})) continue;
            EXPECT_TRUE(same(frame.at(x, y), pen)) << x << "," << y;
            pixels.emplace(x, y);
        }
    }
    return pixels;
}

// Column x over rows [top, bottom) and row y over columns [left, right).
Pixels cross(int32_t x, int32_t top, int32_t bottom, int32_t y, int32_t left, int32_t right) {
    Pixels pixels;
    for (int32_t r = top; r < bottom; ++r) pixels.emplace(x, r);
    for (int32_t c = left; c < right; ++c) pixels.emplace(c, y);
    return pixels;
}

TEST(VectorTargets, TablesTruncateTheirFractionsOf2048) {
    const TargetColour full[6] = {{-518, 1536}, {-1017, -1284}, {1536, -250}, {518, -1536}, {1017, 1285}, {-1536, 251}};
    const TargetColour ccir[6] = {{-442, 1310}, {-870, -1097}, {1310, -212}, {442, -1310}, {870, 1097}, {-1316, 212}};
    const PenIndex pens[6] = {PEN_RED, PEN_GREEN, PEN_BLUE, PEN_CYAN, PEN_MAGENTA, PEN_YELLOW};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TARGETS_DEFAULT[i].pen, pens[i]);
        EXPECT_EQ(TARGETS_CCIR601[i].pen, pens[i]);
        const TargetColour d = target_colour(TARGETS_DEFAULT[i].a, TARGETS_DEFAULT[i].b);
        EXPECT_EQ(d.cb, full[i].cb);
        EXPECT_EQ(d.cr, full[i].cr);
        const TargetColour c = target_colour(TARGETS_CCIR601[i].a, TARGETS_CCIR601[i].b);
        EXPECT_EQ(c.cb, ccir[i].cb);
        EXPECT_EQ(c.cr, ccir[i].cr);
    }
}

TEST(DrawTargetMark, PaintsTwoStrokesCutOrShiftedAtTheEdges) {
    struct Case {
        const char* name;
        int32_t width, height;
        float a, b;
        Pixels expected;
    };
    const Case cases[] = {
        // Cb -518, Cr 1536 at 720 x 576: centre (295, 95).
        {"default red", 720, 576, -0.253f, 0.75f, cross(295, 65, 125, 95, 265, 325)},
        // Centre (256, 2): the vertical stroke starts at row 0 and keeps 60 pixels.
        {"near the top", 512, 512, 0.0f, 0.99f, cross(256, 0, 60, 2, 226, 286)},
        // Cr = 4096 plots far above the canvas; the centre is clamped to row 0.
        {"above the canvas", 512, 512, 0.0f, 2.0f, cross(256, 0, 60, 0, 226, 286)},
        // Centre (511, 511): both strokes stop at the far edges.
        {"bottom right corner", 512, 512, 1.0f, -1.0f, cross(511, 481, 512, 511, 481, 512)},
        // Narrower than 480: strokes of 30 pixels. Divisor 9, centre (239, 239).
        {"width 479", 479, 480, 0.0f, 0.0f, cross(239, 224, 254, 239, 224, 254)},
        {"width 480", 480, 480, 0.0f, 0.0f, cross(239, 209, 269, 239, 209, 269)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostFrame frame(c.width, c.height, c.width + 4, c.height + 2);
        draw_target_mark(frame.view(), c.a, c.b, compute_vector_geometry(c.width, c.height), PEN_MAGENTA);
        EXPECT_EQ(painted(frame, PEN_TABLE[PEN_MAGENTA]), c.expected);
    }
}

}  // namespace
