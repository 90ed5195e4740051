/*
 * Checks the canvas drawing calls by painting on small host frames and reading the pixels back.
 * Line shapes are compared with hand-written point lists, while clipping is compared with the same
 * line drawn whole on a larger frame. The clear test surrounds the picture with a padding colour
 * so that a store outside it shows. The remaining tests pin the pen values and the way points and
 * luma marks change a pixel.
 */
#include "canvas/draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "emuhost/host_frame.h"

using namespace vistrace;

namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

// Paints a line on a fresh canvas and reads back the painted pixels, row by row.
Points traced(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    HostFrame frame(16, 16, 16, 16);
    YcImage canvas = frame.view();
    draw_line(canvas, x0, y0, x1, y1, PEN_WHITE);
    Points painted;
    // Luma 4095, which the white pen stores, is what counts as painted. Rows form the outer loop,
    // so points come out by y and then x, the order sorted() gives the expected lists.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            if (canvas.at(x, y).y == 4095) painted.emplace_back(x, y);
    return painted;
}

Points sorted(Points points) {
    // The pairs are swapped to compare y before x. The cases list their points in drawing order,
    // so "shallow backward", written from {4, 1} to {0, 0}, becomes {0, 0}, {1, 0}, {2, 0}, {3,
    // 1}, {4, 1}.
    std::sort(points.begin(), points.end(), [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
    return points;
}

TEST(DrawLine, PaintsThePixelsOfEachDirection) {
    struct Case {
        const char* name;
        int32_t x0, y0, x1, y1;
        Points expected;
    };
    // Direction matters: between the same two ends, the pixel at x = 2 lies in row 1 going forward
    // and in row 0 going backward. Both ends are painted, yet a line whose ends coincide paints
    // nothing.
    const Case cases[] = {
        {"shallow forward", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        {"shallow backward", 4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {"steep forward", 0, 0, 1, 2, {{0, 0}, {1, 1}, {1, 2}}},
        {"steep backward", 1, 2, 0, 0, {{1, 2}, {0, 1}, {0, 0}}},
        {"diagonal", 2, 5, 5, 2, {{2, 5}, {3, 4}, {4, 3}, {5, 2}}},
        {"horizontal", 3, 7, 0, 7, {{3, 7}, {2, 7}, {1, 7}, {0, 7}}},
        {"vertical", 9, 1, 9, 4, {{9, 1}, {9, 2}, {9, 3}, {9, 4}}},
        {"coincident ends", 6, 6, 6, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(traced(c.x0, c.y0, c.x1, c.y1), sorted(c.expected));
    }
}

// The pen can be given as an index or as the table entry itself, and both calls must leave the
// same picture.
TEST(DrawLine, PenIndexAndPenPaintAlike) {
    HostFrame a(8, 8, 8, 8), b(8, 8, 8, 8);
    draw_line(a.view(), 0, 0, 7, 3, PEN_MAGENTA);
    draw_line(b.view(), 0, 0, 7, 3, PEN_TABLE[PEN_MAGENTA]);
    EXPECT_TRUE(a.same_picture(b));
}

TEST(DrawLineClipped, PaintsTheInsidePixelsOfTheWholeLineAndNothingOutside) {
    // The clipped canvas is an 8 x 8 window at (8, 8) of a 24 x 24 frame, so a
    // stray pixel outside it would show in the frame around it.
    constexpr int32_t OFFSET = 8;
    struct Case {
        const char* name;
        int32_t x0, y0, x1, y1;
    };
    // Coordinates run from -5 to 10, which the offset turns into 3 to 18, so the whole line always
    // fits in the 24 x 24 frame. In the "missing" case no pixel falls inside the window, so the
    // window must stay at 0.
    const Case cases[] = {
        {"one end right of the edge", 2, 3, 8, 5},
        {"one end below the edge", 7, 2, 5, 8},
        {"both ends outside, crossing", -3, -1, 10, 9},
        {"both ends outside, missing", -5, 0, 0, -5},
        {"inside", 1, 1, 6, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostFrame whole(24, 24, 24, 24), clipped(24, 24, 24, 24);
        draw_line(whole.view(), c.x0 + OFFSET, c.y0 + OFFSET, c.x1 + OFFSET, c.y1 + OFFSET, PEN_CYAN);
        // The stride stays 24, that of the frame, so that window rows step through frame rows:
        // window pixel (2, 3) is frame pixel (10, 11).
        const YcImage window{&clipped.at(OFFSET, OFFSET), 8, 8, 24};
        draw_line_clipped(window, c.x0, c.y0, c.x1, c.y1, PEN_CYAN);
        for (int32_t y = 0; y < 24; ++y) {
            for (int32_t x = 0; x < 24; ++x) {
                const bool inside = x >= OFFSET && x < OFFSET + 8 && y >= OFFSET && y < OFFSET + 8;
                EXPECT_EQ(clipped.at(x, y).y, inside ? whole.at(x, y).y : 0) << x << "," << y;
            }
        }
    }
}

TEST(ClearCanvas, FillsOnlyThePictureArea) {
    // The padding differs from both clear colours in all three components, so overwritten padding
    // cannot pass for untouched padding.
    const YcPixel padding{-7, 5, 9};
    // Padded rows, and rows with no padding between them but more rows below.
    const struct {
        // The picture is 5 x 3. Stride 9 leaves four padding pixels per row; stride 5 leaves none,
        // so a fill running on through the rows has to stop after 15 of the 20 pixels.
        int32_t stride, max_height;
    } buffers[] = {{9, 4}, {5, 4}};
    for (const auto& buffer : buffers) {
        for (bool invert : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (invert ? "white" : "black") << ", stride " << buffer.stride);
            HostFrame frame(5, 3, buffer.stride, buffer.max_height, padding);
            clear_canvas(frame.view(), invert);
            for (int32_t y = 0; y < buffer.max_height; ++y) {
                for (int32_t x = 0; x < buffer.stride; ++x) {
                    const YcPixel& p = frame.at(x, y);
                    const bool picture = x < 5 && y < 3;
                    const int16_t y_expected = picture ? (invert ? 4095 : 0) : padding.y;
                    EXPECT_EQ(p.y, y_expected) << x << "," << y;
                    EXPECT_EQ(p.cb, picture ? 0 : padding.cb);
                    EXPECT_EQ(p.cr, picture ? 0 : padding.cr);
                }
            }
        }
    }
}

TEST(Pens, TableMatchesTheHostColours) {
    const int16_t expected[PEN_COUNT][3] = {{2047, -2047, 2047}, {4095, -2047, -2047}, {2047, 2047, -2047},
                                            {4095, 2047, -2047}, {4095, 2047, 2047},   {4095, -2047, 0},
                                            {4095, 0, 0},        {2047, 2047, -2047},  {2047, -2047, 2047},
                                            {2047, 0, 0},        {0, 0, 0}};
    for (int32_t i = 0; i < PEN_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PEN_TABLE[static_cast<size_t>(i)].y, expected[i][0]);
        EXPECT_EQ(PEN_TABLE[static_cast<size_t>(i)].cb, expected[i][1]);
        EXPECT_EQ(PEN_TABLE[static_cast<size_t>(i)].cr, expected[i][2]);
    }
    // The same component as a 16-bit pattern: 65536 - 2047 = 63489, which is 0xF801.
    EXPECT_EQ(static_cast<uint16_t>(PEN_TABLE[PEN_RED].cb), 0xF801);
    EXPECT_EQ(PEN_JOIN.y, 3000);
    EXPECT_EQ(PEN_JOIN.cb, 0);
}

// Red goes first because its chroma is not zero; white over it must bring cb and cr back to 0 and
// not just raise the luma.
TEST(Pens, OverwriteAllThreeComponents) {
    HostFrame frame(2, 2, 2, 2);
    paint_point(frame.view(), 1, 1, PEN_TABLE[PEN_RED]);
    paint_point(frame.view(), 1, 1, PEN_TABLE[PEN_WHITE]);
    EXPECT_EQ(frame.at(1, 1).y, 4095);
    EXPECT_EQ(frame.at(1, 1).cb, 0);
    EXPECT_EQ(frame.at(1, 1).cr, 0);
}

TEST(LumaMarks, SetLumaKeepsColourAndDashesHavePeriodEight) {
    HostFrame frame(2, 1, 2, 1);
    paint_point(frame.view(), 0, 0, PEN_TABLE[PEN_BLUE]);
    set_luma(frame.view(), 0, 0, MARK_LUMA);
    set_luma(frame.view(), 1, 0, MARK_LUMA);
    EXPECT_EQ(frame.at(0, 0).y, 2047);
    EXPECT_EQ(frame.at(0, 0).cb, 2047);
    EXPECT_EQ(frame.at(0, 0).cr, -2047);
    EXPECT_EQ(frame.at(1, 0).cb, 0);
    // Positions 0 to 3 are dark and 4 to 7 are lit, checked over three periods.
    for (int32_t c = 0; c < 24; ++c) EXPECT_EQ(dash_luma(c), (c % 8) >= 4 ? 2047 : 0) << c;
}

}  // namespace
