#include "scope/vector_trace.h"


namespace vistrace {

void trace_vector_line(const YcImage& canvas, const VectorGeometry& geometry, const YcPixel* first, intptr_t step,
                       int32_t count, const ScopeSettings& settings, TraceCursor& cursor,
                       uint64_t* painted_bits) {
    if (!settings.no_join) {
        for (int32_t s = 0; s < count; ++s)
            plot_vector_sample(canvas, geometry, first[s * step].cb, first[s * step].cr, s == 0, settings, cursor);
        close_vector_line(canvas, cursor, settings.invert);
        return;
    }
    // Lone points: the pixels plot_vector_sample paints, from local copies
    // the pixel stores cannot alias (so they stay in registers), and the
    // cursor written once.
    const YcImage view = canvas;
    const VectorGeometry g = geometry;
    const Pen pen = point_pen(settings.invert);
    CanvasPoint point{};
    const YcPixel* sample = first;
    if (painted_bits != nullptr) {
        uint64_t* bits = painted_bits;
        const int64_t width = view.width;
        for (int32_t s = 0; s < count; ++s, sample += step) {
            point = sample_point(view, g, sample->cb, sample->cr);
            const int64_t index = point.y * width + point.x;
            const uint64_t bit = uint64_t{1} << (index & 63);
            uint64_t& word = bits[index >> 6];
            if ((word & bit) != 0) continue;  // painted with this very pen already
            word |= bit;
            view.row(point.y)[point.x] = pen;
        }
    } else {
        for (int32_t s = 0; s < count; ++s, sample += step) {
            point = sample_point(view, g, sample->cb, sample->cr);
            view.row(point.y)[point.x] = pen;
        }
    }
    cursor.vector_col = point.x;
    cursor.vector_row = point.y;
    close_vector_line(canvas, cursor, settings.invert);
}

}  // namespace vistrace
