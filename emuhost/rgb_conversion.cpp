/*
 * Converts pixels between YC and RGB using only 64-bit integers. Towards RGB, yc_to_rgb_levels
 * scales Y to 16.16, adds the weighted chroma and rounds once, and yc_to_rgb then clamps, as does
 * the row loop built on it. Towards YC, the 8-bit entry widens its levels and hands them to the
 * 16-bit one.
 */
#include "emuhost/rgb_conversion.h"

namespace vistrace {

namespace {

// Coefficients in 16.16 fixed point.
constexpr int64_t ONE = 65536;
constexpr int64_t CR_TO_R = 91881;  // 1.402
constexpr int64_t CB_TO_G = 22554;  // 0.344136
constexpr int64_t CR_TO_G = 46802;  // 0.714136
constexpr int64_t CB_TO_B = 116130; // 1.772
// The three weights sum to exactly 65536, so equal R, G and B give Y at that level and zero
// chroma.
constexpr int64_t KR = 19595;       // 0.299
constexpr int64_t KG = 38470;       // 0.587
constexpr int64_t KB = 7471;        // 0.114

// Rounds numerator / denominator to nearest (denominator > 0), halves away from zero.
int64_t divide_rounded(int64_t numerator, int64_t denominator) {
    // Division truncates towards zero, so negatives are negated first: -3 / 2 gives -((3 + 1) / 2)
    // = -2.
    return numerator >= 0 ? (numerator + denominator / 2) / denominator
                          : -((-numerator + denominator / 2) / denominator);
}

int32_t to_level(int64_t fixed_level) { return static_cast<int32_t>(divide_rounded(fixed_level * 255, 4096 * ONE)); }

uint8_t to_byte(int32_t level) { return static_cast<uint8_t>(level < 0 ? 0 : (level > 255 ? 255 : level)); }

int16_t to_component(int64_t value) {
    return static_cast<int16_t>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
}

}  // namespace

RgbLevels yc_to_rgb_levels(const YcPixel& pixel) {
    const int64_t y = static_cast<int64_t>(pixel.y) * ONE;
    // Widened because a product such as 116130 * 32767 exceeds 32 bits.
    const int64_t cb = pixel.cb;
    const int64_t cr = pixel.cr;
    return RgbLevels{to_level(y + CR_TO_R * cr), to_level(y - CB_TO_G * cb - CR_TO_G * cr), to_level(y + CB_TO_B * cb)};
}

RgbPixel yc_to_rgb(const YcPixel& pixel) {
    const RgbLevels levels = yc_to_rgb_levels(pixel);
    // RgbPixel is filled blue first, unlike RgbLevels.
    return RgbPixel{to_byte(levels.b), to_byte(levels.g), to_byte(levels.r)};
}

YcPixel rgb_to_yc(uint8_t r, uint8_t g, uint8_t b) {
    return rgb16_to_yc(static_cast<uint16_t>(r * 257), static_cast<uint16_t>(g * 257), static_cast<uint16_t>(b * 257));
}

YcPixel rgb16_to_yc(uint16_t r, uint16_t g, uint16_t b) {
    // Levels on the 0..4096 scale, in 16.16 fixed point.
    const int64_t rl = divide_rounded(static_cast<int64_t>(r) * 4096 * ONE, 65535);
    const int64_t gl = divide_rounded(static_cast<int64_t>(g) * 4096 * ONE, 65535);
    const int64_t bl = divide_rounded(static_cast<int64_t>(b) * 4096 * ONE, 65535);
    const int64_t y = divide_rounded(KR * rl + KG * gl + KB * bl, ONE);
    // Dividing one 16.16 value by another leaves a whole number: full red gives 188174336 / 91881,
    // so Cr is 2048.
    return YcPixel{to_component(divide_rounded(y, ONE)), to_component(divide_rounded(bl - y, CB_TO_B)),
                   to_component(divide_rounded(rl - y, CR_TO_R))};
}

void convert_yc_row_to_rgb(RgbPixel* destination, const YcPixel* source, int32_t count) {
    for (int32_t i = 0; i < count; ++i) destination[i] = yc_to_rgb(source[i]);
}

}  // namespace vistrace
