#include "render/qc/picture_levels.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vistrace;

namespace {

// A flat grey picture of host levels.
HostFrame grey(int32_t width, int32_t height, int16_t y) {
    HostFrame frame = HostFrame::with_margin(width, height);
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t x = 0; x < width; ++x) frame.at(x, row) = YcPixel{y, 0, 0};
    }
    return frame;
}

// The host level of an 8-bit limited-range luma code on the nominal scale, rounded as the conversion rounds.
int16_t nominal_luma(int32_t code) { return round_to_component((code - 16) * 4096.0 / 219.0); }

MeasuredArea whole(const HostFrame& frame) { return {0, 0, frame.width(), frame.height()}; }

FrameLevels measure(const PictureLevels& levels, const HostFrame& frame, const MeasuredArea& area) {
    std::vector<int16_t> luma;
    return levels.measure(frame, area, luma);
}

TEST(PictureLevels, R103WindowEndsAtTheSameProportionOfEveryDepth) {
    // At 8 bits codes 5 and 246 are inside, 4 and 247 outside; 10-bit 20 and 984 the same host levels.
    struct Case {
        int32_t code8;
        bool inside;
    };
    for (const Case c : {Case{4, false}, Case{5, true}, Case{246, true}, Case{247, false}}) {
        SCOPED_TRACE(c.code8);
        for (const int32_t depth : {8, 10}) {
            const YcEncoding encoding{.bit_depth = depth, .range = ColourRange::Limited, .levels = LevelMapping::Nominal};
            const int32_t k = 1 << (depth - 8);
            const LevelLine line = luma_line(encoding);
            const int16_t level = round_to_component((c.code8 * k - line.offset) * line.gain);
            PictureLevels levels(signal_scale(encoding, ColourMatrix::Bt709), r103_limits());
            const HostFrame frame = grey(16, 8, level);
            const FrameLevels figures = measure(levels, frame, whole(frame));
            const ComponentExcursion& y = figures.components[LEVEL_Y];
            EXPECT_EQ(y.below + y.above, c.inside ? 0 : figures.samples) << depth << " bits";
            // A grey's R, G and B are its luma.
            EXPECT_EQ(figures.components[LEVEL_R].below + figures.components[LEVEL_R].above, y.below + y.above);
        }
    }
}

TEST(PictureLevels, LowPassIgnoresALoneOvershootButNotAPatch) {
    HostFrame frame = grey(40, 20, nominal_luma(128));
    frame.at(7, 7).y = nominal_luma(255);  // a lone sample far above white
    for (int32_t row = 10; row < 14; ++row) {
        for (int32_t x = 20; x < 30; ++x) frame.at(x, row).y = static_cast<int16_t>(std::lround(1.10 * 4096));
    }
    PictureLevels filtered(signal_scale(YcEncoding{}, ColourMatrix::Bt601), r103_limits());
    const FrameLevels figures = measure(filtered, frame, whole(frame));
    const ComponentExcursion& y = figures.components[LEVEL_Y];
    // The patch's inner 8 x 2 samples keep their 110%; its edges and the lone sample are softened below 105%.
    EXPECT_EQ(y.above, 8 * 2);
    EXPECT_NEAR(y.highest, 110.0, 0.05);

    QcLimits unfiltered_limits = r103_limits();
    unfiltered_limits.low_pass = false;
    PictureLevels unfiltered(signal_scale(YcEncoding{}, ColourMatrix::Bt601), unfiltered_limits);
    EXPECT_EQ(measure(unfiltered, frame, whole(frame)).components[LEVEL_Y].above, 10 * 4 + 1);
}

TEST(PictureLevels, RgbOfASaturatedColourFollowsTheMatrix) {
    // BT.709 100% red: Y 0.2126, Cb -0.1146, Cr 0.5 of the swing. In BT.709 R is 1 (inside); read as BT.601
    // its red is 91% and its green lies far below black.
    HostFrame frame = grey(8, 8, 0);
    for (int32_t row = 0; row < 8; ++row) {
        for (int32_t x = 0; x < 8; ++x) {
            frame.at(x, row) = YcPixel{static_cast<int16_t>(std::lround(0.2126 * 4096)),
                                       static_cast<int16_t>(std::lround(-0.114572 * 4096)), 2048};
        }
    }
    for (const auto& [matrix, inside] : {std::pair{ColourMatrix::Bt709, true}, std::pair{ColourMatrix::Bt601, false}}) {
        PictureLevels levels(signal_scale(YcEncoding{}, matrix), r103_limits());
        const FrameLevels figures = measure(levels, frame, whole(frame));
        EXPECT_NEAR(figures.components[LEVEL_R].highest, inside ? 100.0 : 91.4, 0.2);
        const ComponentExcursion& g = figures.components[LEVEL_G];
        EXPECT_EQ(g.below + g.above == 0, inside);
    }
}

TEST(PictureLevels, BlackSubBlackAndDifferenceFromTheFrameBefore) {
    const SignalScale scale = signal_scale(YcEncoding{}, ColourMatrix::Bt601);
    const PictureLevels levels(scale, r103_limits());
    LumaHistory history(scale);
    HostFrame frame = grey(10, 10, 0);
    frame.at(0, 0).y = -20;    // below black
    frame.at(1, 0).y = 4200;   // above white
    frame.at(2, 0).y = 410;    // just above the black level (10% of white)
    std::vector<int16_t> luma;
    const FrameLevels first = levels.measure(frame, whole(frame), luma);
    EXPECT_EQ(first.sub_black, 1);
    EXPECT_EQ(first.super_white, 1);
    EXPECT_EQ(first.black, 100 - 2);
    EXPECT_FALSE(history.next(luma, whole(frame), false));
    frame.at(5, 5).y = 4096;
    levels.measure(frame, whole(frame), luma);
    const std::optional<double> second = history.next(luma, whole(frame), true);
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(*second, 1.0 / 100.0);
    // A frame that does not follow the one before, or of another area, is compared with nothing.
    levels.measure(frame, whole(frame), luma);
    EXPECT_FALSE(history.next(luma, whole(frame), false));
    levels.measure(frame, MeasuredArea{0, 0, 10, 5}, luma);
    EXPECT_FALSE(history.next(luma, MeasuredArea{0, 0, 10, 5}, true));
}

TEST(PictureLevels, BandAreaCountsOnlyItsLines) {
    HostFrame frame = grey(20, 10, 0);
    for (int32_t x = 0; x < 20; ++x) frame.at(x, 2).y = 5000;
    PictureLevels levels(signal_scale(YcEncoding{}, ColourMatrix::Bt601), nominal_limits());
    EXPECT_EQ(measure(levels, frame, MeasuredArea{0, 2, 20, 3}).components[LEVEL_Y].above, 20);
    EXPECT_EQ(measure(levels, frame, MeasuredArea{0, 5, 20, 7}).components[LEVEL_Y].above, 0);
}

}  // namespace
