#pragma once
// Conversions between the host's 12-bit YC format and 8-bit RGB, BT.601,
// in integer arithmetic so every build gives the same bytes.
//
//   YC -> RGB:  R = Y + 1.402 Cr
//               G = Y - 0.344136 Cb - 0.714136 Cr
//               B = Y + 1.772 Cb
//               each scaled by 255 / 4096, rounded half up, clamped to 0..255
//   RGB -> YC:  Y  = (0.299 R + 0.587 G + 0.114 B) * 4096 / 255
//               Cb = (B' - Y) / 1.772,  Cr = (R' - Y) / 1.402
//               with B' and R' on the same 0..4096 scale, rounded to nearest
//
// So 8-bit white is Y 4096, black Y 0, and a fully saturated colour reaches
// Cb or Cr = +-2048.

#include <cstdint>

#include "canvas/yc_image.h"

namespace vistrace {

RgbPixel yc_to_rgb(const YcPixel& pixel);
// R, G, B on the 0..255 scale, rounded as yc_to_rgb rounds but not clamped:
// outside 0..255 where the conversion clips, for colours outside the RGB gamut.
struct RgbLevels {
    int32_t r, g, b;
};
RgbLevels yc_to_rgb_levels(const YcPixel& pixel);
YcPixel rgb_to_yc(uint8_t r, uint8_t g, uint8_t b);
// The same conversion from 16-bit levels (65535 is full scale); an 8-bit
// level v and the 16-bit level v * 257 give the same pixel.
YcPixel rgb16_to_yc(uint16_t r, uint16_t g, uint16_t b);

// The host's row service: one RgbPixel per source pixel.
void convert_yc_row_to_rgb(RgbPixel* destination, const YcPixel* source, int32_t count);

}  // namespace vistrace
