/*
 * Traces small synthetic frames through trace_waveform_lines and compares the painted pixels with
 * fixed expected positions and pens. A test builds a Bench, fills source samples through yc(),
 * rgb() or set_component(), adjusts the settings, calls trace() and then reads the canvas back
 * with painted(), positions() or at_position(). Settings must be changed before trace(), which
 * reads them. The canvas of a Bench gathers the pixels of successive traces.
 */
#include "scope/waveform_trace.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "canvas/draw.h"
#include "scope/waveform_scale.h"
#include "tests/scope/waveform_fixtures.h"

using namespace vistrace;

namespace {

using Pixels = std::set<std::pair<int32_t, int32_t>>;  // (x, y)

enum LayoutId { YC_ROWS, YC_COLUMNS, RGB_ROWS, RGB_COLUMNS };
// Indexed by LayoutId, so the names must stay in the order of the enumerators.
constexpr const char* LAYOUT_NAMES[] = {"yc rows", "yc columns", "rgb rows", "rgb columns"};
constexpr bool is_rgb(LayoutId id) { return id == RGB_ROWS || id == RGB_COLUMNS; }
constexpr bool is_vertical(LayoutId id) { return id == YC_COLUMNS || id == RGB_COLUMNS; }

// A canvas with its level axis `extent` long and `samples` pixels along the
// traces, and a frame of the same geometry as source, in both forms.
class Bench {
public:
    // Column layouts put the level axis across the canvas and row layouts put it down, so extent
    // and samples trade places between width and height. Three extra pixels end each RGB row,
    // which makes the row stride differ from the width.
    Bench(LayoutId layout, int32_t extent, int32_t samples, bool invert = false)
        : settings_(waveform_settings(is_rgb(layout), is_vertical(layout))),
          width_(is_vertical(layout) ? extent : samples),
          height_(is_vertical(layout) ? samples : extent),
          canvas_(padded_canvas(width_, height_)),
          frame_(HostFrame::with_margin(width_, height_)),
          rgb_pixels_(static_cast<size_t>((width_ + 3) * height_), RgbPixel{0, 0, 0}) {
        settings_.invert = invert;
        settings_.check_invert = invert ? 1 : 0;
        clear_canvas(canvas_.view(), invert);
    }

    ScopeSettings& settings() { return settings_; }
    bool vertical() const { return settings_.vertical(); }
    int32_t extent() const { return vertical() ? width_ : height_; }
    int32_t samples() const { return vertical() ? height_ : width_; }
    const HostFrame& canvas() const { return canvas_; }

    // Sample s of measured line `line` in the source.
    YcPixel& yc(int32_t line, int32_t s) { return vertical() ? frame_.at(line, s) : frame_.at(s, line); }
    RgbPixel& rgb(int32_t line, int32_t s) {
        const int32_t x = vertical() ? line : s, y = vertical() ? s : line;
        return rgb_pixels_[static_cast<size_t>(x + y * (width_ + 3))];
    }

    // Takes a fresh plug-in instance and scratch on each call, so the cursor copied in and out is
    // the tracing state that passes from one call to the next. The canvas is not cleared here, so
    // pixels of earlier calls stay.
    void trace(int32_t line, TraceCursor& cursor) {
        const WaveSource source{frame_.view(), RgbImage{rgb_pixels_.data(), width_, height_, width_ + 3}};
        PluginInstance instance;
        instance.open();
        TraceScratch scratch(instance);
        // On failure this leaves trace() but not the calling test; cursor and canvas stay as they
        // were.
        ASSERT_TRUE(scratch.reserve(width_, height_));
        scratch.cursor = cursor;
        const PenPlane plane = wave_plane(scratch, settings_, width_, height_);
        trace_waveform_lines(plane, source, line, 1, settings_,
                             wave_scale(extent(), settings_.family() == ScopeFamily::RgbWaveform), scratch);
        resolve_wave_plane(plane, canvas_.view(), settings_);
        cursor = scratch.cursor;
    }
    void trace(int32_t line = 0) {
        TraceCursor cursor{};
        trace(line, cursor);
    }

    // Every picture pixel that no longer shows the background.
    Pixels painted() const {
        Pixels pixels;
        const int16_t background = settings_.invert ? 4095 : 0;
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x) {
                const YcPixel& p = canvas_.at(x, y);
                if (p.y != background || p.cb != 0 || p.cr != 0) pixels.emplace(x, y);
            }
        return pixels;
    }
    // Level positions painted at sample s.
    std::vector<int32_t> positions(int32_t s) const {
        // painted() is ordered by x, then y, so for a fixed sample the positions come out
        // ascending in both orientations. Tests compare them with ordered lists, and a pixel
        // shared by several channels counts once.
        std::vector<int32_t> found;
        for (const auto& [x, y] : painted())
            if ((vertical() ? y : x) == s) found.push_back(vertical() ? x : y);
        return found;
    }
    const YcPixel& at_position(int32_t s, int32_t p) const { return vertical() ? canvas_.at(p, s) : canvas_.at(s, p); }

private:
    ScopeSettings settings_;
    int32_t width_, height_;
    HostFrame canvas_;
    HostFrame frame_;
    std::vector<RgbPixel> rgb_pixels_;
};

bool same(const YcPixel& a, const Pen& b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

void set_component(Bench& bench, LayoutId layout, int32_t s, int32_t channel, int32_t value) {
    if (is_rgb(layout)) {
        RgbPixel& p = bench.rgb(0, s);
        (channel == 0 ? p.r : channel == 1 ? p.g : p.b) = static_cast<uint8_t>(value);
    } else {
        YcPixel& p = bench.yc(0, s);
        (channel == 0 ? p.y : channel == 1 ? p.cb : p.cr) = static_cast<int16_t>(value);
    }
}

// A single sample has nothing to join, so each case yields one pixel. The expected numbers agree
// with a 10-pixel border at both ends and a scale of (extent - 20) / 4096 per YC unit, adding one
// half and then truncating toward zero. At 720, 15 gives 2.56 and lands at 13; -8 gives -1.37,
// plus a half -0.87, truncated to 0, so 10; -9 gives -1.54 and ends at 9.
TEST(TraceWaveformLine, PlotsEachChannelAtItsLevel) {
    struct Case {
        LayoutId layout;
        int32_t extent, channel, value;
        bool round8;
        int32_t expected;
    };
    // Row cases count from the top, so zero luma lies near the bottom, at 471 of 481. That extent
    // also tells Cb from Cr: zero falls at 241 for one and 240 for the other, while at 480 both
    // give 240.
    const Case cases[] = {
        {YC_COLUMNS, 720, 0, 0, false, 10},       {YC_COLUMNS, 720, 0, 4095, false, 710},
        {YC_COLUMNS, 720, 0, 4096, false, 710},   {YC_COLUMNS, 720, 0, -9, false, 9},
        {YC_COLUMNS, 720, 0, -8, false, 10},      {YC_COLUMNS, 720, 0, -1, false, 10},
        {YC_COLUMNS, 720, 0, 2, false, 10},       {YC_COLUMNS, 720, 0, -100, false, 0},
        {YC_COLUMNS, 720, 0, 4200, false, 719},   {YC_COLUMNS, 720, 1, -2048, false, 10},
        {YC_COLUMNS, 720, 1, 0, false, 360},      {YC_COLUMNS, 720, 2, 0, false, 360},
        {YC_COLUMNS, 720, 2, 2048, false, 710},   {YC_COLUMNS, 720, 0, 32767, false, 719},
        {YC_ROWS, 481, 0, 0, false, 471},         {YC_ROWS, 481, 0, 4095, false, 10},
        {YC_ROWS, 481, 0, 2048, false, 241},      {YC_ROWS, 481, 1, 0, false, 241},
        {YC_ROWS, 481, 2, 0, false, 240},         {YC_ROWS, 480, 1, 0, false, 240},
        {YC_ROWS, 480, 2, 0, false, 240},         {YC_ROWS, 480, 0, 32767, false, 0},
        {YC_ROWS, 480, 0, -32768, false, 479},    {RGB_COLUMNS, 720, 0, 0, false, 10},
        {RGB_COLUMNS, 720, 0, 255, false, 707},   {RGB_COLUMNS, 720, 1, 255, false, 707},
        {RGB_COLUMNS, 720, 2, 128, false, 360},   {RGB_ROWS, 480, 0, 0, false, 470},
        {RGB_ROWS, 480, 0, 255, false, 12},       {RGB_ROWS, 480, 1, 128, false, 240},
        {RGB_ROWS, 480, 2, 255, false, 12},
        // 8-bit rounding clears the low four bits of YC words only.
        {YC_COLUMNS, 720, 1, -1, true, 357},      {YC_COLUMNS, 720, 1, -16, false, 357},
        {YC_COLUMNS, 720, 1, -1, false, 360},     {YC_COLUMNS, 720, 0, 15, true, 10},
        {YC_COLUMNS, 720, 0, 15, false, 13},      {YC_COLUMNS, 720, 0, 4095, true, 707},
        {YC_ROWS, 480, 2, -1, true, 242},         {RGB_COLUMNS, 720, 0, 15, true, 51},
        {RGB_COLUMNS, 720, 0, 15, false, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << LAYOUT_NAMES[c.layout] << " " << c.extent << ", channel " << c.channel
                                        << " = " << c.value << (c.round8 ? ", 8-bit" : ""));
        Bench bench(c.layout, c.extent, 1);
        bench.settings().channel_mask = 1 << c.channel;
        bench.settings().sample_mask = c.round8 ? 0xFFF0 : 0xFFFF;
        set_component(bench, c.layout, 0, c.channel, c.value);
        bench.trace();
        EXPECT_EQ(bench.positions(0), std::vector<int32_t>{c.expected});
        EXPECT_TRUE(padding_intact(bench.canvas()));
    }
}

// An odd number of positions leaves a middle pixel: from 10 to 14 it is 12. It goes to the newer
// sample whether the trace rises or falls, so the direction of drawing decides the tie, not the
// larger position. From 10 to 15 there is no tie, and the two samples get three pixels each.
TEST(TraceWaveformLine, JoinsFromTheOlderSampleToTheNewer) {
    struct Case {
        const char* name;
        LayoutId layout;
        int32_t extent;
        std::vector<int16_t> luma;
        Pixels expected;
    };
    const Case cases[] = {
        {"columns, 10 at row 4 to 15 at row 5", YC_COLUMNS, 720, {0, 0, 0, 0, 0, 27},
         {{10, 0}, {10, 1}, {10, 2}, {10, 3}, {10, 4}, {11, 4}, {12, 4}, {13, 5}, {14, 5}, {15, 5}}},
        {"columns, half step rising", YC_COLUMNS, 720, {0, 21}, {{10, 0}, {11, 0}, {12, 1}, {13, 1}, {14, 1}}},
        {"columns, half step falling", YC_COLUMNS, 720, {21, 0}, {{14, 0}, {13, 0}, {12, 1}, {11, 1}, {10, 1}}},
        {"columns, equal positions", YC_COLUMNS, 720, {0, 0}, {{10, 0}, {10, 1}}},
        {"rows, half step rising", YC_ROWS, 480, {0, 36}, {{0, 470}, {0, 469}, {1, 468}, {1, 467}, {1, 466}}},
        {"rows, half step falling", YC_ROWS, 480, {36, 0}, {{0, 466}, {0, 467}, {1, 468}, {1, 469}, {1, 470}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(c.layout, c.extent, static_cast<int32_t>(c.luma.size()));
        bench.settings().channel_mask = 1;
        for (int32_t s = 0; s < bench.samples(); ++s) bench.yc(0, s).y = c.luma[static_cast<size_t>(s)];
        bench.trace();
        EXPECT_EQ(bench.painted(), c.expected);
    }
}

TEST(TraceWaveformLine, StartsEveryLineWithALonePoint) {
    // Line 0 sits at full scale, line 1 at zero; the cursor starts far from both.
    Bench bench(YC_COLUMNS, 720, 4);
    for (int32_t s = 0; s < 4; ++s) {
        bench.yc(0, s) = YcPixel{4095, 0, 0};
        bench.yc(1, s) = YcPixel{0, 0, 0};
    }
    bench.settings().channel_mask = 1;
    // Position 500 lies away from both lines, so a join from the cursor would paint pixels outside
    // columns 10 and 710.
    TraceCursor cursor{0, 0, {500, 500, 500}};
    Pixels expected;
    for (int32_t call = 0; call < 2; ++call) {
        for (int32_t line : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "call " << call << ", line " << line);
            bench.trace(line, cursor);
            for (int32_t s = 0; s < 4; ++s) expected.emplace(line == 0 ? 710 : 10, s);
            EXPECT_EQ(bench.painted(), expected);
        }
    }
}

TEST(TraceWaveformLine, KeepsTheLastPositionOfEachChannel) {
    Bench bench(YC_COLUMNS, 720, 3);
    for (int32_t s = 0; s < 3; ++s) bench.yc(0, s) = YcPixel{0, 0, 2000};
    bench.yc(0, 2).y = 4095;
    TraceCursor cursor{7, 8, {500, 500, 500}};
    bench.trace(0, cursor);
    EXPECT_EQ(cursor.level_pos[0], 710);
    EXPECT_EQ(cursor.level_pos[1], 360);
    EXPECT_EQ(cursor.level_pos[2], 702);
    EXPECT_EQ(cursor.vector_col, 7);
    EXPECT_EQ(cursor.vector_row, 8);
    // Each channel joins from its own last point, so Cb and Cr stay on their columns.
    EXPECT_EQ(bench.positions(0), (std::vector<int32_t>{10, 360, 702}));
    // The middle of the join, 360, goes to sample 2, which leaves columns 10 to 359, 350 pixels,
    // at sample 1. Cb at 360 and Cr at 702 add the other two.
    EXPECT_EQ(bench.positions(1).size(), 2u + 350u);  // Y half way from 10 towards 710
}

TEST(TraceWaveformLine, NoJoinPaintsOnePixelPerSampleAndChannel) {
    Bench joined(YC_COLUMNS, 720, 6), lone(YC_COLUMNS, 720, 6);
    lone.settings().no_join = true;
    for (Bench* bench : {&joined, &lone}) {
        for (int32_t s = 0; s < 6; ++s) bench->yc(0, s) = YcPixel{static_cast<int16_t>(s % 2 == 0 ? 0 : 4095), 0, 2000};
        bench->settings().channel_mask = 5;
        bench->trace();
    }
    for (int32_t s = 0; s < 6; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(lone.positions(s), (s % 2 == 0 ? std::vector<int32_t>{10, 702} : std::vector<int32_t>{702, 710}));
        if (s > 0) {
            EXPECT_GT(joined.positions(s).size(), 300u);
        }
    }
}

// Channels at 10, 360 and 702 on every row, one pen each.
TEST(TraceWaveformLine, PaintsOnlyTheChannelsOfTheMask) {
    for (int32_t mask = 0; mask < 8; ++mask) {
        SCOPED_TRACE(mask);
        Bench bench(YC_COLUMNS, 720, 5);
        // Six units of luma move Y about 1.03 columns, so it steps from 10 to 14, one column per
        // sample. Neighbouring positions need no pixels between them, which leaves one Y pixel per
        // row even with joins on. Mask 0 must paint nothing.
        for (int32_t s = 0; s < 5; ++s) bench.yc(0, s) = YcPixel{static_cast<int16_t>(6 * s), 0, 2000};
        bench.settings().channel_mask = mask;
        bench.trace();
        Pixels expected;
        const int32_t pens[3] = {PEN_WHITE, PEN_BLUE, PEN_RED};
        for (int32_t s = 0; s < 5; ++s) {
            const int32_t at[3] = {10 + s, 360, 702};
            for (int32_t c = 0; c < 3; ++c) {
                if ((mask & (1 << c)) == 0) continue;
                expected.emplace(at[c], s);
                EXPECT_TRUE(same(bench.at_position(s, at[c]), PEN_TABLE[static_cast<size_t>(pens[c])])) << c;
            }
        }
        EXPECT_EQ(bench.painted(), expected);
    }
}

TEST(TraceWaveformLine, ChoosesPensByLayoutAndInvert) {
    struct Case {
        LayoutId layout;
        bool invert;
        int32_t pens[3];
    };
    const Case cases[] = {
        {YC_COLUMNS, false, {PEN_WHITE, PEN_BLUE, PEN_RED}}, {YC_COLUMNS, true, {PEN_BLACK, PEN_BLUE, PEN_RED}},
        {YC_ROWS, true, {PEN_BLACK, PEN_BLUE, PEN_RED}},     {RGB_COLUMNS, false, {PEN_RED, PEN_GREEN, PEN_BLUE}},
        {RGB_COLUMNS, true, {PEN_RED, PEN_GREEN, PEN_BLUE}}, {RGB_ROWS, true, {PEN_RED, PEN_GREEN, PEN_BLUE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << LAYOUT_NAMES[c.layout] << (c.invert ? ", inverted" : ""));
        Bench bench(c.layout, 720, 2, c.invert);
        // Both samples carry the same values, so joins add no positions and three pixels per
        // sample remain. In columns the YC values land at 10, 360 and 531, the RGB ones at 10, 360
        // and 707.
        const int32_t values[3][3] = {{0, 0, 1000}, {0, 128, 255}};  // YC, RGB: three levels apart
        for (int32_t s = 0; s < 2; ++s)
            for (int32_t ch = 0; ch < 3; ++ch) set_component(bench, c.layout, s, ch, values[is_rgb(c.layout)][ch]);
        bench.trace();
        for (int32_t s = 0; s < 2; ++s) {
            const std::vector<int32_t> found = bench.positions(s);
            ASSERT_EQ(found.size(), 3u);
            std::set<int32_t> pens_found;
            for (int32_t p : found)
                for (int32_t ch = 0; ch < 3; ++ch)
                    if (same(bench.at_position(s, p), PEN_TABLE[static_cast<size_t>(c.pens[ch])])) pens_found.insert(ch);
            EXPECT_EQ(pens_found, (std::set<int32_t>{0, 1, 2}));
        }
    }
}

TEST(TraceWaveformLine, LastChannelCoversTheOthers) {
    Bench bench(YC_COLUMNS, 720, 3);
    // Luma 2047 scales to 349.8 and rounds to 350, ten short of the column. The channels are drawn
    // in the order Y, Cb, Cr, so the red of Cr must remain.
    for (int32_t s = 0; s < 3; ++s) bench.yc(0, s) = YcPixel{2047, -1, -1};  // all three at column 360
    bench.trace();
    for (int32_t s = 0; s < 3; ++s) {
        EXPECT_EQ(bench.positions(s), std::vector<int32_t>{360});
        EXPECT_TRUE(same(bench.at_position(s, 360), PEN_TABLE[PEN_RED]));
    }
}

TEST(TraceWaveformLine, ShortAxesStayOnTheCanvas) {
    for (LayoutId layout : {YC_ROWS, YC_COLUMNS, RGB_ROWS, RGB_COLUMNS}) {
        // At these extents the two 10-pixel borders meet or overlap, so the span between zero and
        // full scale is nil or negative and the trace runs backwards.
        for (int32_t extent = 1; extent <= 20; ++extent) {
            SCOPED_TRACE(testing::Message() << LAYOUT_NAMES[layout] << ", " << extent);
            Bench nominal(layout, extent, 4), extreme(layout, extent, 4);
            for (int32_t s = 0; s < 4; ++s) {
                for (int32_t ch = 0; ch < 3; ++ch) {
                    // Each channel changes ends from one sample to the next, so the joins cross
                    // the whole span too.
                    const bool high = (s + ch) % 2 == 0;
                    const int32_t yc_low = ch == 0 ? 0 : -2048, yc_high = ch == 0 ? 4095 : 2048;
                    set_component(nominal, layout, s, ch, is_rgb(layout) ? (high ? 255 : 0) : (high ? yc_high : yc_low));
                    set_component(extreme, layout, s, ch, is_rgb(layout) ? (high ? 255 : 0) : (high ? 32767 : -32768));
                }
            }
            nominal.trace();
            extreme.trace();
            EXPECT_TRUE(padding_intact(nominal.canvas()));
            EXPECT_TRUE(padding_intact(extreme.canvas()));
            // With ten pixels or fewer, position 10 is off the canvas and clamping decides where
            // points land, so just the padding is checked.
            if (extent <= 10) continue;
            for (int32_t s = 0; s < 4; ++s) {
                for (int32_t p : nominal.positions(s)) {
                    // At 20 the span is 0 and both ends fall on 10. At 11 it is -9: full scale
                    // gives -9, plus a half -8.5, truncated to -8, so 2.
                    EXPECT_GE(p, extent == 20 ? 10 : 2);
                    EXPECT_LE(p, 10);
                }
            }
        }
    }
}

}  // namespace
