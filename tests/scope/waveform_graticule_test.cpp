/*
 * Draws the waveform graticule on cleared, padded canvases and compares the luma along the level
 * axis with the positions expected for each layout. graticule() makes the canvas, level_axis()
 * reads it back in the layout's direction, and expect_marks() or marked_positions() judges the
 * result. The padding around the picture shows writes that miss the canvas. Later tests shrink the
 * axis below its two margins or pass extreme guide levels, where positions fold back or fall
 * outside.
 */
#include "scope/waveform_graticule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "canvas/draw.h"
#include "tests/scope/waveform_fixtures.h"

using namespace vistrace;

namespace {

struct Layout {
    const char* name;
    bool rgb;
    bool vertical;
};
constexpr Layout YC_ROWS{"yc rows", false, false};
constexpr Layout YC_COLUMNS{"yc columns", false, true};
constexpr Layout RGB_ROWS{"rgb rows", true, false};
constexpr Layout RGB_COLUMNS{"rgb columns", true, true};
constexpr Layout LAYOUTS[] = {YC_ROWS, YC_COLUMNS, RGB_ROWS, RGB_COLUMNS};

// A cleared canvas whose level axis is `extent` long and whose trace
// direction is 16 pixels, so dashes show both phases twice.
HostFrame graticule(const Layout& layout, int32_t extent, const ScopeSettings& settings) {
    // Levels run along x in vertical layouts and along y otherwise, so extent becomes the width or
    // the height.
    HostFrame frame = layout.vertical ? padded_canvas(extent, 16) : padded_canvas(16, extent);
    clear_canvas(frame.view(), settings.invert);
    draw_wave_graticule(frame.view(), settings);
    return frame;
}

// Checks Y along the level axis at every index: the background, 2047 on the
// reference lines, and the dash of the index on the guides, which cover a
// reference line they meet.
void expect_marks(const HostFrame& frame, const Layout& layout, bool invert, const std::set<int32_t>& references,
                  const std::set<int32_t>& guides) {
    const int32_t length = layout.vertical ? frame.height() : frame.width();
    for (int32_t i = 0; i < length; ++i) {
        SCOPED_TRACE(testing::Message() << "index " << i);
        const std::vector<YcPixel> axis = level_axis(frame, layout.vertical, i);
        for (int32_t p = 0; p < static_cast<int32_t>(axis.size()); ++p) {
            int16_t expected = invert ? 4095 : 0;
            if (references.count(p) != 0) expected = MARK_LUMA;
            if (guides.count(p) != 0) expected = dash_luma(i);
            // A fatal failure ends this helper, not the calling test, so a shifted line gives one
            // message and the later cases still run.
            ASSERT_EQ(axis[static_cast<size_t>(p)].y, expected) << "at position " << p;
            ASSERT_EQ(axis[static_cast<size_t>(p)].cb, 0);
            ASSERT_EQ(axis[static_cast<size_t>(p)].cr, 0);
        }
    }
    EXPECT_TRUE(padding_intact(frame));
}

TEST(WaveGraticule, MarksEachLayoutAtItsLevels) {
    struct Case {
        const char* name;
        Layout layout;
        int32_t extent;
        bool ccir601, guides, invert;
        int32_t guide1, guide2;
        std::set<int32_t> references, guide_marks;
    };
    // Columns count from the left: RGB level 192 on 720 pixels is 192 * 700 / 256 + 10 = 535. Rows
    // count from the top: level 100 on 480 is (4096 - 100) * 460 / 4096 = 448.8, rounded to 449,
    // plus 10 = 459. An RGB guide of 4095 lands where 255 does, on 707. A usual reference position
    // missing from a set is one that a guide covers, such as 470 when guide 1 is 0.
    const Case cases[] = {
        {"75%", YC_ROWS, 480, false, false, false, 100, 200, {240, 470, 10, 125}, {}},
        {"ccir 601", YC_ROWS, 480, true, false, false, 100, 200, {240, 470, 10, 146, 441, 48}, {}},
        {"default guides", YC_ROWS, 480, false, true, false, 100, 200, {240, 470, 10, 125}, {459, 448}},
        {"75%", RGB_COLUMNS, 720, false, false, false, 100, 200, {360, 10, 707, 535}, {}},
        {"ccir 601", RGB_COLUMNS, 720, true, false, false, 100, 200, {360, 10, 707, 54, 503, 653}, {}},
        {"default guides inverted", RGB_COLUMNS, 720, false, true, true, 100, 200, {360, 10, 707, 535}, {283, 557}},
        {"guide past the 8-bit range", RGB_COLUMNS, 720, false, true, false, 4095, 200, {360, 10, 535}, {707, 557}},
        {"guide on a reference line", YC_ROWS, 480, false, true, true, 0, 3072, {240, 10}, {470, 125}},
        {"ccir 601", YC_COLUMNS, 720, true, true, false, 4095, 4096, {360, 10, 54, 503, 653}, {710}},
        {"ccir 601", RGB_ROWS, 480, true, true, false, 0, 255, {240, 441, 146, 48}, {470, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout.name << ", " << c.name);
        ScopeSettings settings = waveform_settings(c.layout.rgb, c.layout.vertical);
        settings.check_ccir601 = c.ccir601 ? 1 : 0;
        settings.check_guides = c.guides ? 1 : 0;
        settings.check_invert = c.invert ? 1 : 0;
        // graticule() clears the canvas by invert, so it has to agree with check_invert.
        settings.invert = c.invert;
        settings.track_guide1 = c.guide1;
        settings.track_guide2 = c.guide2;
        expect_marks(graticule(c.layout, c.extent, settings), c.layout, c.invert, c.references, c.guide_marks);
    }
}

// A checkbox value other than 1 leaves its marks out.
TEST(WaveGraticule, OnlyAValueOfOneTicksTheOptions) {
    ScopeSettings settings = waveform_settings(false, false);
    // The 2 leaves the 75% line at 125 in place of the marks at 146, 441 and 48, and the -1 below
    // adds no guides at 459 and 448.
    settings.check_ccir601 = 2;
    settings.check_guides = -1;
    expect_marks(graticule(YC_ROWS, 480, settings), YC_ROWS, false, {240, 470, 10, 125}, {});
}

TEST(WaveGraticule, WritesOnlyLuma) {
    const ScopeSettings settings = waveform_settings(false, true);
    HostFrame frame(40, 8, 40, 8);
    // The blue pen puts Cb and Cr far from zero, so a mark that wrote them as well would show.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 40; ++x) paint_point(frame.view(), x, y, PEN_TABLE[PEN_BLUE]);
    draw_wave_graticule(frame.view(), settings);
    int32_t marked = 0;
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            EXPECT_EQ(frame.at(x, y).cb, 2047);
            EXPECT_EQ(frame.at(x, y).cr, -2047);
            marked += frame.at(x, y).y == MARK_LUMA ? 1 : 0;
        }
    }
    // Without this an empty drawing would pass too.
    EXPECT_GT(marked, 0);
}

// Every mark of every option: what lands where on short axes.
ScopeSettings all_marks(const Layout& layout, bool ccir601) {
    ScopeSettings settings = waveform_settings(layout.rgb, layout.vertical);
    settings.check_ccir601 = ccir601 ? 1 : 0;
    settings.check_guides = 1;
    return settings;
}

std::set<int32_t> marked_positions(const HostFrame& frame, const Layout& layout) {
    std::set<int32_t> marked;
    // Guides are dashed and cover reference lines, so the index read must be one where the dash
    // has MARK_LUMA. Otherwise a reference under a guide would go missing, as at extent 20, where
    // they share one position.
    const std::vector<YcPixel> axis = level_axis(frame, layout.vertical, 4);
    for (size_t p = 0; p < axis.size(); ++p)
        if (axis[p].y == MARK_LUMA) marked.insert(static_cast<int32_t>(p));
    return marked;
}

TEST(WaveGraticule, ShortAxesFoldTowardTheMargin) {
    for (const Layout& layout : LAYOUTS) {
        for (bool ccir601 : {false, true}) {
            SCOPED_TRACE(testing::Message() << layout.name << (ccir601 ? ", ccir 601" : ", 75%"));
            // 20 pixels less two margins of 10 leave a scale of 0, so every level lands on 10.
            const HostFrame at20 = graticule(layout, 20, all_marks(layout, ccir601));
            EXPECT_EQ(marked_positions(at20, layout), std::set<int32_t>{10});
            // Below 20 the scale is negative and levels run back from 10. At 11, full scale gives
            // -9 + 0.5 = -8.5, truncated to -8, which lands on 2, the lowest position accepted
            // here.
            for (int32_t extent = 11; extent < 20; ++extent) {
                SCOPED_TRACE(extent);
                const std::set<int32_t> marked = marked_positions(graticule(layout, extent, all_marks(layout, ccir601)), layout);
                // Fatal, since reading begin() or rbegin() of an empty set is undefined.
                ASSERT_FALSE(marked.empty());
                EXPECT_GE(*marked.begin(), 2);
                EXPECT_LE(*marked.rbegin(), 10);
            }
        }
    }
}

TEST(WaveGraticule, LeavesOutMarksOffTheCanvas) {
    // Ten pixels: zero lands on 10, past the last pixel; the rest fold back inside.
    const HostFrame ten = graticule(YC_COLUMNS, 10, waveform_settings(false, true));
    // The scale is -10 / 4096. With the rounding half added, 2048 gives -4.5, truncated to -4, so
    // 6; 3072 gives -7, so 3; 4095 gives about -9.5, truncated to -9, so 1.
    EXPECT_EQ(marked_positions(ten, YC_COLUMNS), (std::set<int32_t>{1, 3, 6}));
    EXPECT_TRUE(padding_intact(ten));
    for (const Layout& layout : LAYOUTS) {
        for (int32_t extent = 1; extent <= 10; ++extent) {
            SCOPED_TRACE(testing::Message() << layout.name << ", " << extent);
            EXPECT_TRUE(padding_intact(graticule(layout, extent, all_marks(layout, true))));
            EXPECT_TRUE(padding_intact(graticule(layout, extent, all_marks(layout, false))));
        }
    }
}

TEST(WaveGraticule, GuidesFromOutsideTheTrackbarRangeStayOnTheCanvas) {
    for (const Layout& layout : LAYOUTS) {
        // The two limits take arithmetic on a guide to the edge of int32. Where such a guide lands
        // is left open; the test asks that no padding pixel changes.
        for (int32_t guide : {-5, -100000, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
            SCOPED_TRACE(testing::Message() << layout.name << ", guide " << guide);
            ScopeSettings settings = all_marks(layout, false);
            settings.track_guide1 = guide;
            settings.track_guide2 = guide;
            EXPECT_TRUE(padding_intact(graticule(layout, 480, settings)));
        }
    }
}

}  // namespace
