#pragma once
// A host frame in the form the page paints: its RGB pixels (converted as the
// renderer's PNG output converts them) in runs, lossless and compact for
// what is mostly flat (a monitor's black, a picture's flat areas) or of few
// colours (a monitor's pens), made on a few threads, each its own rows.
//
// A first byte P; where P is not 0, a palette of P colours follows (R, G, B
// each) and every pixel is one byte, its index; where P is 0, every pixel is
// its R, G, B. Then the pixels in rows from the top, as tokens: a number n in
// LEB128 (seven bits a byte, least significant first, the high bit set on
// every byte but the last), and (n >> 1) + 1 pixels: for an even n one pixel
// that all of them are, for an odd n each of them.

#include <cstdint>
#include <string>

#include "emuhost/host_frame.h"

namespace vistrace {

// The most colours a palette holds.
inline constexpr size_t MAX_PALETTE = 255;

// Appends the runs of `frame`'s picture to `out`; `threads` share its rows.
void append_pixel_runs(std::string& out, const HostFrame& frame, int32_t threads);
// The same for a picture already in RGB: `width` × `height` pixels of packed R, G, B, A bytes (A unused).
void append_rgba_runs(std::string& out, const uint8_t* rgba, int32_t width, int32_t height, int32_t threads);

}  // namespace vistrace
