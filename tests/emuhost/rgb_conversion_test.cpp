/*
 * Checks the conversions between RGB and the YC pixel format in both directions. The forward test
 * computes the expected pixel with a local reference and compares the 8-bit and 16-bit entry
 * points against it over a grid of colours. The backward test compares unclipped levels with the
 * clipped bytes made from the same pixel, then pins a few values outside the byte range.
 */
#include "emuhost/rgb_conversion.h"

#include <gtest/gtest.h>

using namespace vistrace;

namespace {

// The 8-bit conversion as first written, kept as the reference the shared
// 16-bit arithmetic must reproduce.
YcPixel reference_rgb_to_yc(uint8_t r, uint8_t g, uint8_t b) {
    constexpr int64_t ONE = 65536;
    // Rounds halves away from zero for either sign: -3 / 2 becomes -((3 + 1) / 2) = -2.
    const auto divide_rounded = [](int64_t n, int64_t d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); };
    const int64_t rl = divide_rounded(int64_t{r} * 4096 * ONE, 255);
    const int64_t gl = divide_rounded(int64_t{g} * 4096 * ONE, 255);
    const int64_t bl = divide_rounded(int64_t{b} * 4096 * ONE, 255);
    // The three weights add up to 65536, so white gives exactly 4096 after the second division.
    const int64_t y = divide_rounded(19595 * rl + 38470 * gl + 7471 * bl, ONE);
    return YcPixel{static_cast<int16_t>(divide_rounded(y, ONE)), static_cast<int16_t>(divide_rounded(bl - y, 116130)),
                   static_cast<int16_t>(divide_rounded(rl - y, 91881))};
}

TEST(RgbConversion, SixteenBitLevelsGiveTheEightBitResults) {
    for (int r = 0; r < 256; r += 3) {
        for (int g = 0; g < 256; g += 5) {
            for (int b = 0; b < 256; b += 7) {
                const YcPixel want = reference_rgb_to_yc(static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                                         static_cast<uint8_t>(b));
                const YcPixel eight = rgb_to_yc(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
                // 257 spreads a byte over 16 bits without changing its fraction of full scale: 255
                // * 257 = 65535.
                const YcPixel sixteen = rgb16_to_yc(static_cast<uint16_t>(r * 257), static_cast<uint16_t>(g * 257),
                                                    static_cast<uint16_t>(b * 257));
                ASSERT_TRUE(eight.y == want.y && eight.cb == want.cb && eight.cr == want.cr) << r << " " << g << " " << b;
                ASSERT_TRUE(sixteen.y == want.y && sixteen.cb == want.cb && sixteen.cr == want.cr) << r << " " << g << " " << b;
            }
        }
    }
    // The grid's blue steps end at 252, so full blue is covered here.
    const YcPixel white = rgb16_to_yc(65535, 65535, 65535);
    EXPECT_EQ(white.y, 4096);
    EXPECT_EQ(rgb16_to_yc(0, 0, 65535).cb, 2048);
}

TEST(RgbConversion, LevelsAreTheBytesBeforeClipping) {
    // Both ranges run past the nominal ones, so the comparison reaches both ends of the clip.
    for (int y = -256; y <= 4352; y += 97) {
        for (int c = -2304; c <= 2304; c += 131) {
            const YcPixel pixel{static_cast<int16_t>(y), static_cast<int16_t>(c), static_cast<int16_t>(-c / 2)};
            const RgbLevels levels = yc_to_rgb_levels(pixel);
            const RgbPixel bytes = yc_to_rgb(pixel);
            const auto clip = [](int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
            ASSERT_TRUE(bytes.r == clip(levels.r) && bytes.g == clip(levels.g) && bytes.b == clip(levels.b))
                << y << " " << c;
        }
    }
    // White with the full blue swing lies far outside the gamut: B = (4096 + 1.772 * 2048) * 255 / 4096.
    const RgbLevels bright_blue = yc_to_rgb_levels(YcPixel{4096, 2048, 0});
    EXPECT_EQ(bright_blue.b, 481);
    EXPECT_EQ(bright_blue.r, 255);
    // -100 * 255 / 4096 is about -6.2, and the level stays negative where the byte would be 0.
    EXPECT_EQ(yc_to_rgb_levels(YcPixel{-100, 0, 0}).g, -6);
}

}  // namespace
