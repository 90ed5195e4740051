#pragma once
// A 5 x 7 pixel font of the few characters the renderer's own labels use
// (digits, '.', '%', ',' and the letters of "nits"), painted with a pen at
// an integer scale.

#include <cstdint>
#include <string_view>

#include "emuhost/host_frame.h"

namespace vistrace {

inline constexpr int32_t GLYPH_WIDTH = 5;
inline constexpr int32_t GLYPH_HEIGHT = 7;
inline constexpr int32_t GLYPH_ADVANCE = GLYPH_WIDTH + 1;

// Width of `text` in pixels at `scale`, without the space after the last character.
int32_t text_width(std::string_view text, int32_t scale);

// Paints `text` with its top left corner at (x, y); pixels outside the frame
// are left out, and so are characters the font lacks.
void draw_text(HostFrame& frame, int32_t x, int32_t y, std::string_view text, int32_t scale, YcPixel pen);

}  // namespace vistrace
