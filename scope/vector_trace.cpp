#include "scope/vector_trace.h"

#include <algorithm>

#include "canvas/draw.h"
#include "canvas/pens.h"

namespace {

// Points are white on the black canvas and black on the white one.
const Pen& point_pen(bool invert) { return PEN_TABLE[invert ? PEN_BLACK : PEN_WHITE]; }

}  // namespace

void plot_vector_sample(const YcImage& canvas, const VectorGeometry& geometry, int16_t cb, int16_t cr, bool first,
                        const ScopeSettings& settings, TraceCursor& cursor) {
    const CanvasPoint point = vector_point(geometry, cb + 2048, 2047 - cr);
    const int32_t x = std::clamp(point.x, 0, canvas.width - 1);
    const int32_t y = std::clamp(point.y, 0, canvas.height - 1);
    const Pen& pen = point_pen(settings.invert);
    if (settings.no_join || first) {
        paint_point(canvas, x, y, pen);
    } else {
        draw_line(canvas, cursor.vector_col, cursor.vector_row, x, y, PEN_JOIN);
        paint_point(canvas, cursor.vector_col, cursor.vector_row, pen);
    }
    cursor.vector_col = x;
    cursor.vector_row = y;
}

void close_vector_line(const YcImage& canvas, const TraceCursor& cursor, bool invert) {
    paint_point(canvas, cursor.vector_col, cursor.vector_row, point_pen(invert));
}
