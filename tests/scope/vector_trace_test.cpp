/*
 * Feeds single Cb/Cr samples to plot_vector_sample and compares pen colours pixel by pixel on
 * in-memory canvases. The TraceCursor carries the last point from one call to the next, so a
 * sequence begins with the first-sample flag set and goes on with it clear. Where a joined line
 * ends, close_vector_line gives its last point the point pen. Counting a pen's pixels over the
 * whole picture catches strokes in unexpected places.
 */
#include "scope/vector_trace.h"

#include <gtest/gtest.h>

#include <vector>

#include "canvas/draw.h"
#include "emuhost/host_frame.h"

using namespace vistrace;

namespace {

bool same(const YcPixel& a, const YcPixel& b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

ScopeSettings joined(bool invert = false) {
    ScopeSettings settings{};
    settings.invert = invert;
    return settings;
}

ScopeSettings lone_points() {
    ScopeSettings settings{};
    settings.no_join = true;
    return settings;
}

// The match is exact on all three components, so a pixel with just its luma changed counts for no
// pen. Padding outside width and height isn't scanned.
int32_t count(const HostFrame& frame, const Pen& pen) {
    int32_t n = 0;
    for (int32_t y = 0; y < frame.height(); ++y)
        for (int32_t x = 0; x < frame.width(); ++x) n += same(frame.at(x, y), pen) ? 1 : 0;
    return n;
}

// Scope coordinates one to one onto a small canvas: Cb = u - 2048, Cr = 2047 - v.
constexpr VectorGeometry UNIT{1, 0, 0};
// x = 5 becomes Cb -2043; plotting adds 2048 back, divides by 1 and adds no margin, giving column
// 5 again. Rows run downward as Cr falls, hence the subtraction in cr_at.
int16_t cb_at(int32_t x) { return static_cast<int16_t>(x - 2048); }
int16_t cr_at(int32_t y) { return static_cast<int16_t>(2047 - y); }

TEST(PlotVectorSample, PlotsTruncatedAndClampedPositions) {
    struct Case {
        const char* name;
        int16_t cb, cr;
        int32_t x, y;
    };
    // 720 x 576: divisor 8, margins 104 and 32.
    const Case cases[] = {
        {"centre", 0, 0, 360, 287},
        {"Cb -2048", -2048, 0, 104, 287},
        {"Cb -2049 truncates toward zero", -2049, 0, 104, 287},
        {"Cb -2055 truncates toward zero", -2055, 0, 104, 287},
        {"Cb 2048 one past the square", 2048, 0, 616, 287},
        {"far top left gathers at the canvas corner", -32768, 32767, 0, 0},
        {"far bottom right gathers at the canvas corner", 32767, -32768, 719, 575},
    };
    // 4096 levels over 8 give a square of 512. Cb 0 is 2048 / 8 + 104 = 360; Cr 0 is 2047 / 8 =
    // 255, plus 32 = 287. Cb -2055 is -7 / 8, which truncates to 0 and stays on column 104, where
    // a floor would give 103.
    const VectorGeometry geometry = compute_vector_geometry(720, 576);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostFrame frame(720, 576, 720, 576);
        // Starts off the canvas, so a cursor left unwritten can't match an expected position.
        TraceCursor cursor{-1, -1, {}};
        plot_vector_sample(frame.view(), geometry, c.cb, c.cr, true, joined(), cursor);
        EXPECT_EQ(cursor.vector_col, c.x);
        EXPECT_EQ(cursor.vector_row, c.y);
        EXPECT_TRUE(same(frame.at(c.x, c.y), PEN_TABLE[PEN_WHITE]));
        EXPECT_EQ(count(frame, PEN_TABLE[PEN_WHITE]), 1);
    }
}

TEST(PlotVectorSample, JoinsFromTheOlderPointAndRepaintsIt) {
    HostFrame frame(16, 16, 16, 16);
    TraceCursor cursor{9, 9, {}};
    // A first sample is a lone point, whatever the cursor held.
    plot_vector_sample(frame.view(), UNIT, cb_at(0), cr_at(0), true, joined(), cursor);
    EXPECT_EQ(count(frame, PEN_JOIN), 0);
    // The line climbs a quarter row per column: 0.25 at column 1 stays on row 0, 0.5 at column 2
    // goes to row 1. The older point must still show the point pen afterwards.
    plot_vector_sample(frame.view(), UNIT, cb_at(4), cr_at(1), false, joined(), cursor);
    // Drawn from (0, 0) to (4, 1): the half step at column 2 rounds toward the newer point.
    EXPECT_TRUE(same(frame.at(0, 0), PEN_TABLE[PEN_WHITE]));
    EXPECT_TRUE(same(frame.at(1, 0), PEN_JOIN));
    EXPECT_TRUE(same(frame.at(2, 1), PEN_JOIN));
    EXPECT_TRUE(same(frame.at(3, 1), PEN_JOIN));
    EXPECT_TRUE(same(frame.at(4, 1), PEN_JOIN));  // the newest point until the line ends
    EXPECT_EQ(count(frame, PEN_JOIN), 4);
    close_vector_line(frame.view(), cursor, false);
    EXPECT_TRUE(same(frame.at(4, 1), PEN_TABLE[PEN_WHITE]));
    EXPECT_EQ(count(frame, PEN_JOIN), 3);
}

TEST(PlotVectorSample, SamplesOnOnePixelDrawNoLine) {
    for (bool invert : {false, true}) {
        SCOPED_TRACE(invert ? "inverted" : "plain");
        HostFrame frame(16, 16, 16, 16);
        // The point count of one needs a background unlike the point pen, so the canvas is cleared
        // with the same invert flag as the samples use.
        clear_canvas(frame.view(), invert);
        const Pen& point = PEN_TABLE[invert ? PEN_BLACK : PEN_WHITE];
        TraceCursor cursor{};
        plot_vector_sample(frame.view(), UNIT, cb_at(5), cr_at(6), true, joined(invert), cursor);
        plot_vector_sample(frame.view(), UNIT, cb_at(5), cr_at(6), false, joined(invert), cursor);
        EXPECT_TRUE(same(frame.at(5, 6), point));
        EXPECT_EQ(count(frame, PEN_JOIN), 0);
        EXPECT_EQ(count(frame, point), 1);
    }
}

TEST(PlotVectorSample, NoJoinPaintsPointsOnly) {
    HostFrame frame(16, 16, 16, 16);
    TraceCursor cursor{};
    const std::vector<std::pair<int32_t, int32_t>> line = {{0, 0}, {15, 3}, {2, 14}, {9, 9}};
    for (size_t i = 0; i < line.size(); ++i) {
        plot_vector_sample(frame.view(), UNIT, cb_at(line[i].first), cr_at(line[i].second), i == 0, lone_points(),
                           cursor);
    }
    // With joins off the last point already has its pen, so closing must leave the count at four.
    close_vector_line(frame.view(), cursor, false);
    EXPECT_EQ(count(frame, PEN_JOIN), 0);
    EXPECT_EQ(count(frame, PEN_TABLE[PEN_WHITE]), 4);
    for (const auto& [x, y] : line) EXPECT_TRUE(same(frame.at(x, y), PEN_TABLE[PEN_WHITE])) << x << "," << y;
}

}  // namespace
