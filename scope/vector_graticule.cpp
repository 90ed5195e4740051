#include "scope/vector_graticule.h"

#include <algorithm>

#include "canvas/draw.h"
#include "canvas/pens.h"
#include "scope/vector_targets.h"

namespace vistrace {

namespace {

// Scope coordinate of both axes: u = 2047 is one unit left of Cb = 0, v = 2047 is Cr = 0.
constexpr int32_t AXIS = 2047;

// Canvas rows (or columns) from margin to extent - margin - 1, cut to the canvas.
struct Span {
    int32_t begin;
    int32_t end;  // one past the last
};

Span square_span(int32_t margin, int32_t extent) {
    return Span{std::max(margin, 0), std::min(extent - margin, extent)};
}

// Marks column x over the rows of the span, solid or dashed by absolute row.
void mark_column(const YcImage& canvas, int64_t x, Span rows, bool dashed) {
    if (x < 0 || x >= canvas.width) return;
    const auto column = static_cast<int32_t>(x);
    for (int32_t y = rows.begin; y < rows.end; ++y) set_luma(canvas, column, y, dashed ? dash_luma(y) : MARK_LUMA);
}

// Marks row y over the columns of the span, solid or dashed by absolute column.
void mark_row(const YcImage& canvas, int64_t y, Span columns, bool dashed) {
    if (y < 0 || y >= canvas.height) return;
    const auto row = static_cast<int32_t>(y);
    for (int32_t x = columns.begin; x < columns.end; ++x) set_luma(canvas, x, row, dashed ? dash_luma(x) : MARK_LUMA);
}

}  // namespace

void draw_vector_graticule(const YcImage& canvas, const VectorGeometry& geometry, const ScopeSettings& settings) {
    const int32_t divisor = geometry.vector_divisor;
    const Span rows = square_span(geometry.margin_y, canvas.height);
    const Span columns = square_span(geometry.margin_x, canvas.width);
    const int32_t axis = AXIS / divisor;
    mark_column(canvas, int64_t{geometry.margin_x} + axis, rows, false);
    mark_row(canvas, int64_t{geometry.margin_y} + axis, columns, false);
    mark_column(canvas, int64_t{geometry.margin_x} + settings.track_guide1 / divisor, rows, true);
    mark_row(canvas, int64_t{geometry.margin_y} + settings.track_guide2 / divisor, columns, true);

    for (size_t i = 0; i < HEXAGON_VERTICES.size(); ++i) {
        const ScopeCoordinates& from = HEXAGON_VERTICES[i];
        const ScopeCoordinates& to = HEXAGON_VERTICES[(i + 1) % HEXAGON_VERTICES.size()];
        const CanvasPoint p = vector_point(geometry, from.u, from.v);
        const CanvasPoint q = vector_point(geometry, to.u, to.v);
        draw_line_clipped(canvas, p.x, p.y, q.x, q.y, PEN_GREY);
    }

    const auto& targets = is_on(settings.check_ccir601) ? TARGETS_CCIR601 : TARGETS_DEFAULT;
    for (const VectorTarget& target : targets) draw_target_mark(canvas, target.a, target.b, geometry, target.pen);
}

}  // namespace vistrace
