/*
 * Pins down the arithmetic that turns a level into a pixel position. wave_scale gives pixels per
 * level for an axis, and level_position multiplies by it, rounds, and adds the margin. The cases
 * include axes too short for their margins and products too large for an int32.
 */
#include "scope/waveform_scale.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vistrace;

namespace {

TEST(WaveScale, IsTheAxisLessMarginsOverFullScale) {
    struct Case {
        int32_t extent;
        bool rgb;
        float expected;
    };
    // The value is (extent - 20) / full, so 720 gives 700 / 4096. Dividing these small integers by
    // a power of two is exact in float, which lets EXPECT_EQ compare them. An axis of 15 gives a
    // negative scale, -5 / 4096.
    const Case cases[] = {
        {720, false, 0.1708984375f}, {480, false, 0.1123046875f}, {481, false, 461.0f / 4096},
        {720, true, 2.734375f},      {480, true, 1.796875f},      {20, false, 0.0f},
        {20, true, 0.0f},            {15, false, -5.0f / 4096},   {1, true, -19.0f / 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extent << (c.rgb ? " rgb" : " yc"));
        EXPECT_EQ(wave_scale(c.extent, c.rgb), c.expected);
    }
    EXPECT_EQ(level_full(false), 4096);
    EXPECT_EQ(level_full(true), 256);
}

TEST(LevelPosition, RoundsHalfUpThenTruncatesTowardZero) {
    struct Case {
        const char* name;
        float scale;
        double multiplier;
        int32_t expected;
    };
    const float yc720 = wave_scale(720, false);
    const float rgb720 = wave_scale(720, true);
    const float rgb480 = wave_scale(480, true);
    // A half is added, the fraction is dropped, then the margin of 10 is added. Level -8 gives
    // -1.37 + 0.5 = -0.87, so 0 and position 10; level -9 gives -1.54 + 0.5 = -1.04, so -1 and
    // position 9.
    const Case cases[] = {
        {"zero", yc720, 0, 10},
        {"full scale", yc720, 4095, 710},
        {"past full scale", yc720, 4096, 710},
        {"fraction 180.25", rgb720, 180.25, 503},
        {"fraction 75.75", rgb480, 75.75, 146},
        {"half up", rgb720, 128, 360},
        {"small negative product truncates to 0", yc720, -8, 10},
        {"negative product truncates toward zero", yc720, -9, 9},
        {"zero scale", 0.0f, 4095, 10},
        {"negative scale", wave_scale(15, false), 4095, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(level_position(c.scale, c.multiplier), c.expected);
    }
}

TEST(LevelPosition, SaturatesBeyondTheIntegerRange) {
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t highest = std::numeric_limits<int32_t>::max();
    const float scale = wave_scale(720, true);
    // The low end is limited before the margin is added, so the result sits 10 above the minimum.
    // At the high end the margin mustn't push the sum past the maximum.
    EXPECT_EQ(level_position(scale, static_cast<double>(lowest)), lowest + WAVE_MARGIN);
    // 4096.0 makes this a double subtraction; in int32 it would overflow.
    EXPECT_EQ(level_position(scale, 4096.0 - lowest), highest);
    EXPECT_EQ(level_position(scale, 1e300), highest);
}

}  // namespace
