/*
 * Draws the test patterns into host frames and checks them against independent references: the
 * vectorscope's target marks, the host's own RGB conversion, and levels worked out by hand. The
 * sizes are chosen so that the sampled columns fall on exact values. The names are checked against
 * the order of the enum.
 */
#include "render/media/pattern/test_patterns.h"

#include <gtest/gtest.h>

#include "emuhost/rgb_conversion.h"
#include "tests/render/monitor.h"

using namespace vistrace;

namespace {

TEST(TestPatterns, BarsOf75PercentSitOnTheCentresOfTheDefaultTargetMarks) {
    // The marks' fractions are rounded to a few digits (green's Cr is -1284
    // where the bar has -1286), so with the finer divisor of a large frame a
    // bar may sit one pixel beside the centre.
    const struct {
        // The tolerance is in pixels around the mark's centre.
        int32_t width, height, tolerance;
    } sizes[] = {{720, 576, 0}, {320, 240, 0}, {1920, 1080, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        HostFrame bars = HostFrame::with_margin(size.width, size.height);
        draw_test_pattern(TestPattern::Bars75, bars);
        const HostFrame scope = vectorscope_points(bars, size.height / 2);
        for (const VectorTarget& target : TARGETS_DEFAULT) {
            SCOPED_TRACE(testing::Message() << "mark of pen " << target.pen);
            EXPECT_TRUE(point_near(scope, target_centre(target, size.width, size.height), size.tolerance));
        }
    }
}

TEST(TestPatterns, BarsMatchTheHostsOwnRgbConversion) {
    const std::pair<TestPattern, uint8_t> levels[] = {{TestPattern::Bars100, 255}, {TestPattern::Bars75, 191}};
    // The bars from left to right as red, green and blue, each off or on; on is multiplied by the
    // level.
    const int colours[7][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};
    for (const auto& [pattern, level] : levels) {
        HostFrame bars = HostFrame::with_margin(70, 2);
        draw_test_pattern(pattern, bars);
        for (int bar = 0; bar < 7; ++bar) {
            SCOPED_TRACE(testing::Message() << "level " << int{level} << ", bar " << bar);
            // Seven bars over 70 columns are 10 wide each, so this samples inside a bar, away from
            // its edges: column 5 for the first, 65 for the last.
            const YcPixel got = bars.at(bar * 10 + 5, 1);
            const YcPixel rgb = rgb_to_yc(static_cast<uint8_t>(colours[bar][0] * level),
                                          static_cast<uint8_t>(colours[bar][1] * level),
                                          static_cast<uint8_t>(colours[bar][2] * level));
            // 191 is 74.9% of 255; at 100% the two conversions differ by rounding only.
            const int tolerance = level == 255 ? 1 : 8;
            // For the white bar at 75%, luma is 0.75 * 4096 = 3072, against about 3068 from 191 /
            // 255. That gap of 4 is within the 8 allowed.
            EXPECT_NEAR(got.y, rgb.y, tolerance);
            EXPECT_NEAR(got.cb, rgb.cb, tolerance);
            EXPECT_NEAR(got.cr, rgb.cr, tolerance);
        }
    }
}

TEST(TestPatterns, RampAndSweepSpanTheNominalRange) {
    // With 257 columns the last is number 256, so each step of the ramp is 4096 / 256 = 16 units
    // and column 128 is exactly the middle. The rows vary between the checks because the level
    // must not depend on them.
    HostFrame frame = HostFrame::with_margin(257, 5);
    draw_test_pattern(TestPattern::LumaRamp, frame);
    EXPECT_EQ(frame.at(0, 0).y, 0);
    EXPECT_EQ(frame.at(128, 4).y, 2048);
    EXPECT_EQ(frame.at(256, 2).y, 4096);
    EXPECT_EQ(frame.at(100, 0).cb, 0);

    // Drawn over the ramp in the same frame, so the sweep has to set luma as well: it is 2048
    // throughout, where the ramp had 112 in column 7. Cb rises while Cr falls, and both cross zero
    // in column 128.
    draw_test_pattern(TestPattern::ChromaSweep, frame);
    EXPECT_EQ(frame.at(0, 0).cb, -2048);
    EXPECT_EQ(frame.at(0, 0).cr, 2048);
    EXPECT_EQ(frame.at(256, 4).cb, 2048);
    EXPECT_EQ(frame.at(256, 4).cr, -2048);
    EXPECT_EQ(frame.at(128, 2).cb, 0);
    EXPECT_EQ(frame.at(128, 2).cr, 0);
    EXPECT_EQ(frame.at(7, 3).y, 2048);
}

TEST(TestPatterns, NamesRoundTrip) {
    for (size_t i = 0; i < std::size(TEST_PATTERN_NAMES); ++i) {
        // A name's position in the table is its enum value, so the two have to be reordered or
        // extended together.
        EXPECT_EQ(test_pattern_named(TEST_PATTERN_NAMES[i]), static_cast<TestPattern>(i));
    }
    EXPECT_FALSE(test_pattern_named("bars"));
}

}  // namespace
