#pragma once
// Drawing primitives on the canvas. None of them clips: every caller
// computes or clamps its coordinates into the picture first.

#include <cstdint>

#include "canvas/pens.h"
#include "canvas/yc_image.h"

namespace vistrace {

// Y of every graticule mark: reference lines, axes, lit dashes.
inline constexpr int16_t MARK_LUMA = 2047;

// Fills the picture area with black (0, 0, 0), or white (4095, 0, 0) when
// invert is set. Columns width..stride-1 are left as the host had them.
void clear_canvas(const YcImage& canvas, bool invert);

inline void paint_point(const YcImage& canvas, int32_t x, int32_t y, const Pen& pen) { canvas.at(x, y) = pen; }

// Paints the integer line from (x0, y0) to (x1, y1), both ends included, in
// that direction; coincident ends paint nothing. The direction decides which
// pixel a half step rounds to, so traces pass the older point first.
void draw_line(const YcImage& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Pen& pen);
inline void draw_line(const YcImage& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t pen_index) {
    draw_line(canvas, x0, y0, x1, y1, pen_from_index(pen_index));
}

// The pixels of draw_line for ends that may lie outside the picture; those
// outside are left out, so a graticule line reaching past the edge stops there.
void draw_line_clipped(const YcImage& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Pen& pen);
inline void draw_line_clipped(const YcImage& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                              int32_t pen_index) {
    draw_line_clipped(canvas, x0, y0, x1, y1, pen_from_index(pen_index));
}

// Writes only Y, so marks drawn on a clear canvas stay neutral.
inline void set_luma(const YcImage& canvas, int32_t x, int32_t y, int16_t value) { canvas.at(x, y).y = value; }

// Y of a dashed line at absolute canvas coordinate c: dark for c mod 8 in
// 0..3, lit for 4..7, so every dashed line shares one phase.
inline constexpr int16_t dash_luma(int32_t c) { return (c & 4) != 0 ? MARK_LUMA : 0; }

}  // namespace vistrace
