#include "scope/vector_trace.h"

void trace_vector_line(const YcImage& canvas, const VectorGeometry& geometry, const YcPixel* first, intptr_t step,
                       int32_t count, const ScopeSettings& settings, TraceCursor& cursor) {
    if (!settings.no_join) {
        for (int32_t s = 0; s < count; ++s)
            plot_vector_sample(canvas, geometry, first[s * step].cb, first[s * step].cr, s == 0, settings, cursor);
        close_vector_line(canvas, cursor, settings.invert);
        return;
    }
    // Lone points: the same pixels as plot_vector_sample paints, with every
    // value of the loop in a register and the cursor written once.
    const VectorGeometry g = geometry;
    const Pen pen = point_pen(settings.invert);
    YcPixel* const pixels = canvas.pixels;
    const intptr_t stride = canvas.stride;
    const int32_t last_x = canvas.width - 1, last_y = canvas.height - 1;
    int32_t x = 0, y = 0;
    const YcPixel* sample = first;
    for (int32_t s = 0; s < count; ++s, sample += step) {
        x = g.margin_x + scope_quotient(g, sample->cb + 2048);
        y = g.margin_y + scope_quotient(g, 2047 - sample->cr);
        x = x < 0 ? 0 : (x > last_x ? last_x : x);
        y = y < 0 ? 0 : (y > last_y ? last_y : y);
        pixels[y * stride + x] = pen;
    }
    cursor.vector_col = x;
    cursor.vector_row = y;
    close_vector_line(canvas, cursor, settings.invert);
}
