#pragma once
// The vectorscope's trace: every sample of a line plotted as a point and,
// unless no_join is set, joined to the sample before it by a light-grey line.

#include <cstdint>

#include "canvas/draw.h"
#include "canvas/pens.h"
#include "canvas/yc_image.h"
#include "scope/scope_settings.h"
#include "host/scratch.h"
#include "scope/vector_geometry.h"

namespace vistrace {

// Points are white on the black canvas and black on the white one. By value:
// a choice between two constants, not a load that every pixel store repeats.
inline Pen point_pen(bool invert) { return invert ? PEN_TABLE[PEN_BLACK] : PEN_TABLE[PEN_WHITE]; }

// The canvas point of the sample (Cb, Cr): its vector_point, each quotient by
// multiplication, clamped into the canvas.
inline CanvasPoint sample_point(const YcImage& canvas, const VectorGeometry& geometry, int16_t cb, int16_t cr) {
    auto clamped = [](int32_t value, int32_t last) { return value < 0 ? 0 : (value > last ? last : value); };
    return CanvasPoint{clamped(geometry.margin_x + scope_quotient(geometry, cb + 2048), canvas.width - 1),
                       clamped(geometry.margin_y + scope_quotient(geometry, 2047 - cr), canvas.height - 1)};
}

// Plots the sample (Cb, Cr) at its vector_point clamped into the canvas, so
// samples beyond the nominal range gather at the canvas edges. first is true
// for the sample at index 0 of its line: it, and every sample under no_join,
// is painted as a lone point. Any other sample draws a PEN_JOIN line from the
// previous point (unless both share a pixel) and then repaints the previous
// point with the point pen, so joins never cover the points they link.
// Leaves the sample's point in cursor.vector_col and cursor.vector_row.
// Inline: trace_vector_line calls it for every joined sample.
inline void plot_vector_sample(const YcImage& canvas, const VectorGeometry& geometry, int16_t cb, int16_t cr,
                               bool first, const ScopeSettings& settings, TraceCursor& cursor) {
    const auto [x, y] = sample_point(canvas, geometry, cb, cr);
    const Pen pen = point_pen(settings.invert);
    if (settings.no_join || first) {
        paint_point(canvas, x, y, pen);
    } else {
        draw_line(canvas, cursor.vector_col, cursor.vector_row, x, y, PEN_JOIN);
        paint_point(canvas, cursor.vector_col, cursor.vector_row, pen);
    }
    cursor.vector_col = x;
    cursor.vector_row = y;
}

// Paints the last sample of a line with the point pen, which no later
// sample of that line would do.
inline void close_vector_line(const YcImage& canvas, const TraceCursor& cursor, bool invert) {
    paint_point(canvas, cursor.vector_col, cursor.vector_row, point_pen(invert));
}

// Plots every sample of one measured line, first .. first + (count - 1) *
// step, then closes it: exactly plot_vector_sample for each sample in turn
// and close_vector_line. count is at least 1. With painted_bits (one bit per
// canvas pixel, row after row, set once the pixel holds the point pen) lone
// points store each pixel only the first time: every lone point of a call
// uses the same pen, so a pixel painted once needs no second store.
void trace_vector_line(const YcImage& canvas, const VectorGeometry& geometry, const YcPixel* first, intptr_t step,
                       int32_t count, const ScopeSettings& settings, TraceCursor& cursor,
                       uint64_t* painted_bits = nullptr);

}  // namespace vistrace
