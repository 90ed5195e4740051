#pragma once
// The vectorscope's trace: every sample of a line plotted as a point and,
// unless no_join is set, joined to the sample before it by a light-grey line.

#include <algorithm>
#include <cstdint>

#include "canvas/draw.h"
#include "canvas/pen_plane.h"
#include "canvas/pens.h"
#include "canvas/yc_image.h"
#include "scope/trace_scratch.h"
#include "scope/scope_settings.h"
#include "scope/vector_geometry.h"

namespace vistrace {

// Points are white on the black canvas and black on the white one. By value:
// a choice between two constants, not a load that every pixel store repeats.
inline Pen point_pen(bool invert) { return invert ? PEN_TABLE[PEN_BLACK] : PEN_TABLE[PEN_WHITE]; }

// The canvas point of the sample (Cb, Cr): its vector_point, each quotient by
// multiplication, clamped into the canvas.
inline CanvasPoint sample_point(int32_t width, int32_t height, const VectorGeometry& geometry, int16_t cb,
                                int16_t cr) {
    return CanvasPoint{std::clamp(geometry.margin_x + scope_quotient(geometry, cb + 2048), 0, width - 1),
                       std::clamp(geometry.margin_y + scope_quotient(geometry, 2047 - cr), 0, height - 1)};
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
    const auto [x, y] = sample_point(canvas.width, canvas.height, geometry, cb, cr);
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
// and close_vector_line. count is at least 1.
void trace_vector_line(const YcImage& canvas, const VectorGeometry& geometry, const YcPixel* first, intptr_t step,
                       int32_t count, const ScopeSettings& settings, TraceCursor& cursor);

// The planes the vectorscope's traces paint, one byte per canvas pixel each:
// along, row after row, and across, column after column, where a steep
// join's runs lie in adjacent bytes. A join steeper than a diagonal goes
// across, every other join and point along, and a point also clears its
// byte across; so a byte set across is a join painted after the last point
// there, and wins over the byte along when the planes are resolved.
struct VectorPlanes {
    PenPlane along;
    PenPlane across;  // no rows when the traces draw no joins
};

// Needs the scratch reserved for the canvas's size.
VectorPlanes vector_planes(const TraceScratch& scratch, int32_t width, int32_t height, const ScopeSettings& settings);

// Traces measured lines first_line .. first_line + line_count - 1 of one
// frame into the planes: once resolved, exactly trace_vector_line for each
// line in turn on the canvas, and the same cursor (the scratch's). Each
// sample's point comes from the scratch's tables of sample_point by Cb and
// by Cr, built when the canvas size changes.
void trace_vector_lines(const VectorPlanes& planes, const VectorGeometry& geometry, const YcImage& frame,
                        int32_t first_line, int32_t line_count, const ScopeSettings& settings, TraceScratch& scratch);

// Paints what the traces left in the planes onto the canvas and clears them.
void resolve_vector_planes(const VectorPlanes& planes, const YcImage& canvas);

}  // namespace vistrace
