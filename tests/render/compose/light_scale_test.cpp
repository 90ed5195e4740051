/*
 * Checks the scale of light levels in nits drawn beside or below the waveform monitor: where its
 * marks fall, when it applies and how it is composed. light_scale_marks() turns a transfer curve
 * and an encoding into labelled host levels, and compose_light_scale() takes these marks and a
 * finished monitor and writes a larger frame. The tests compare the ticks with the same scale
 * functions the waveform uses, so marks and trace cannot drift apart unnoticed. Glyph drawing,
 * which the labels need, is tested at the end.
 */
#include "render/compose/light_scale.h"

#include <gtest/gtest.h>

#include <cmath>

#include "canvas/pens.h"
#include "render/compose/glyphs.h"
#include "scope/waveform_scale.h"

using namespace vistrace;

namespace {

const YcEncoding TEN_BIT{.bit_depth = 10, .range = ColourRange::Limited, .levels = LevelMapping::Nominal};

TEST(LightScale, MarksSitAtTheStandardHostLevels) {
    const std::vector<LightMark> marks = light_scale_marks(ColourTransfer::Pq, TEN_BIT, false);
    ASSERT_EQ(marks.size(), 8u);
    // A level of -1 means that no figure is checked for that mark. It still has to lie above the
    // mark before it.
    const struct {
        const char* label;
        int32_t level;
    } expected[] = {{"0.1", -1}, {"1", -1}, {"10", -1}, {"100", 2081}, {"203", 2379}, {"1000", 3079}, {"4000", -1},
                    {"10000", 4096}};
    for (size_t i = 0; i < marks.size(); ++i) {
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(marks[i].label, expected[i].label);
        EXPECT_EQ(marks[i].reference_white, marks[i].nits == 203.0);
        if (expected[i].level >= 0) {
            EXPECT_EQ(std::lround(marks[i].level), expected[i].level);
        }
        if (i > 0) {
            EXPECT_GT(marks[i].level, marks[i - 1].level);
        }
    }
    // Under code levels the same light is the code times four.
    const YcEncoding codes{.bit_depth = 10, .range = ColourRange::Limited, .levels = LevelMapping::Codes};
    // 10,000 nits is the full PQ signal, code 940 in 10-bit limited range. With code levels that
    // gives 3760, where nominal levels give 4096.
    EXPECT_NEAR(light_level(ColourTransfer::Pq, codes, 10000.0), 940.0 * 4, 1e-9);
    EXPECT_NEAR(light_level(ColourTransfer::Pq, codes, 0.0), 64.0 * 4, 0.01);  // PQ's 0 nits is 7e-7 above black
}

TEST(LightScale, HlgStopsAtItsNominalDisplayAndPercentLabelsTheSignal) {
    const std::vector<LightMark> hlg = light_scale_marks(ColourTransfer::Hlg, TEN_BIT, true);
    ASSERT_EQ(hlg.size(), 6u);  // 0.1 to 1,000 nits
    EXPECT_EQ(hlg[4].label, "75%");   // reference white
    EXPECT_EQ(hlg[5].label, "100%");  // the nominal display's peak
    // 75% of 4096 is 3072. The tolerance is there because 203 nits comes out close to 75%, not
    // exactly on it.
    EXPECT_NEAR(hlg[4].level, 3072, 2);
    // The same reference white under PQ lies at 2379 of 4096, or 58.1%.
    EXPECT_EQ(light_scale_marks(ColourTransfer::Pq, TEN_BIT, true)[4].label, "58%");
    // A transfer without a light scale gives an empty list, not an error.
    EXPECT_TRUE(light_scale_marks(ColourTransfer::Bt709, TEN_BIT, false).empty());
}

TEST(LightScale, AppliesToPqAndHlgHandedOverCoded) {
    ColourUse use;
    use.transfer = ColourTransfer::Pq;
    use.host = HostColour::Coded;
    EXPECT_TRUE(light_scale_applies(LightScaleChoice::Auto, use));
    EXPECT_FALSE(light_scale_applies(LightScaleChoice::Off, use));
    // Once the host gets BT.601 colour its levels no longer carry the PQ signal, so even an
    // explicit request for nits is turned down.
    use.host = HostColour::Bt601;
    EXPECT_FALSE(light_scale_applies(LightScaleChoice::Nits, use));
    use.host = HostColour::Coded;
    use.transfer = ColourTransfer::Bt709;
    EXPECT_FALSE(light_scale_applies(LightScaleChoice::Auto, use));
}

// A monitor of distinct pixels, to see that none is touched.
HostFrame numbered_monitor(int32_t width, int32_t height) {
    HostFrame monitor = HostFrame::with_margin(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Luma is the sum of the coordinates and the chroma pair is the coordinates
            // themselves, so a shifted or swapped pixel shows up. The largest sum used, 719 + 575
            // = 1294, fits in 16 bits.
            monitor.at(x, y) = YcPixel{static_cast<int16_t>(x + y), static_cast<int16_t>(x), static_cast<int16_t>(y)};
        }
    }
    return monitor;
}

TEST(LightScale, MarginBesideOrBelowLeavesTheMonitorAsDrawn) {
    const std::vector<LightMark> marks = light_scale_marks(ColourTransfer::Pq, TEN_BIT, false);
    // A waveform of columns has its levels running across the width, so its scale goes below; a
    // waveform of rows has them running down the height, so the scale goes to the right.
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "columns: below" : "rows: beside");
        const HostFrame monitor = numbered_monitor(720, 576);
        HostFrame composed;
        compose_light_scale(monitor, marks, vertical, false, composed);
        EXPECT_EQ(composed.width() % 2, 0);
        EXPECT_EQ(composed.height() % 2, 0);
        EXPECT_EQ(vertical ? composed.width() : composed.height(), vertical ? 720 : 576);
        EXPECT_GT(vertical ? composed.height() : composed.width(), vertical ? 576 : 720);
        for (int32_t y = 0; y < 576; ++y) {
            for (int32_t x = 0; x < 720; ++x) {
                const YcPixel& a = composed.at(x, y);
                const YcPixel& b = monitor.at(x, y);
                // An assertion that stops at the first difference, as a shifted picture would
                // otherwise report hundreds of thousands of pixels.
                ASSERT_TRUE(a.y == b.y && a.cb == b.cb && a.cr == b.cr) << x << "," << y;
            }
        }
        // Every mark's tick starts at the level the waveform plots it at; reference white in yellow.
        const float scale = wave_scale(vertical ? 720 : 576, false);
        for (const LightMark& mark : marks) {
            // Rows count downwards while light rises upwards, so beside the monitor the level is
            // flipped: 4096 becomes 0, the top row. Below the monitor it is used as it is. The
            // clamp keeps marks at the ends of the scale inside the picture.
            const int32_t at = std::clamp(
                level_position(scale, vertical ? mark.level : 4096 - mark.level), 0, (vertical ? 720 : 576) - 1);
            // Reads the first pixel of the margin, directly next to the monitor's edge.
            const YcPixel tick = vertical ? composed.at(at, 576) : composed.at(720, at);
            EXPECT_EQ(tick.y, mark.reference_white ? pen_from_index(PEN_YELLOW).y : 2047) << mark.label;
        }
    }
}

TEST(LightScale, InvertedMonitorGetsAWhiteMargin) {
    HostFrame composed;
    compose_light_scale(numbered_monitor(64, 100), light_scale_marks(ColourTransfer::Hlg, TEN_BIT, false), false,
                        true, composed);
    // The far top corner of the margin is background, so it shows the fill and not a tick.
    EXPECT_EQ(composed.at(composed.width() - 1, 0).y, 4095);
}

TEST(Glyphs, TextIsDrawnInsideTheFrameOnly) {
    HostFrame frame = HostFrame::with_margin(20, 10);
    const YcPixel pen{4095, 0, 0};
    draw_text(frame, 15, 5, "10000", 2, pen);  // runs past both edges
    // The frame's surrounding margin must still hold zeros, which shows that the glyphs were
    // clipped at the picture's edges.
    EXPECT_TRUE(frame.outside_holds(YcPixel{0, 0, 0}));
    // Three glyphs of 5 pixels and two gaps of 1 make 17. Empty text has no gap to take off, so
    // its width is 0 and not negative.
    EXPECT_EQ(text_width("203", 1), 17);
    EXPECT_EQ(text_width("", 3), 0);
    HostFrame one = HostFrame::with_margin(5, 7);
    draw_text(one, 0, 0, "1", 1, pen);
    EXPECT_EQ(one.at(2, 0).y, 4095);  // the top of the one's stem
    EXPECT_EQ(one.at(0, 0).y, 0);
}

}  // namespace
