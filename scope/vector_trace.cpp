#include "scope/vector_trace.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "canvas/plane_line.h"
#include "canvas/pen_plane.h"

namespace vistrace {

void trace_vector_line(const YcImage& canvas, const VectorGeometry& geometry, const YcPixel* first, intptr_t step,
                       int32_t count, const ScopeSettings& settings, TraceCursor& cursor) {
    for (int32_t s = 0; s < count; ++s)
        plot_vector_sample(canvas, geometry, first[s * step].cb, first[s * step].cr, s == 0, settings, cursor);
    close_vector_line(canvas, cursor, settings.invert);
}

namespace {

// One frame's vectorscope traces, as the kernels read them.
struct VectorTraceJob {
    const YcPixel* first;  // sample 0 of the first measured line
    intptr_t line_step;    // pixels from one measured line to the next
    intptr_t sample_step;  // pixels from one sample to the next along a line
    int32_t line_count;
    int32_t samples;       // along every line, at least 1
    const int32_t* column_of;  // canvas column by Cb
    const int32_t* row_of;     // canvas row by Cr
    const int32_t* row_offset_of;  // plane offset of that row by Cr
    VectorPlanes planes;   // shaped like the canvas
    uint8_t point;         // plane index of the point pen
};

CanvasPoint plane_point(const VectorTraceJob& job, const YcPixel& sample) {
    return CanvasPoint{job.column_of[sample.cb], job.row_of[sample.cr]};
}

bool operator==(CanvasPoint a, CanvasPoint b) { return a.x == b.x && a.y == b.y; }

// Cb and Cr of a sample as one word: samples equal in it share a point.
uint32_t chroma_of(const YcPixel& sample) {
    uint32_t chroma;
    std::memcpy(&chroma, &sample.cb, sizeof chroma);
    return chroma;
}

// sample_point of every Cb and Cr for the canvas, rebuilt only when its size changes.
void build_vector_tables(TraceScratch& scratch, const VectorGeometry& geometry, int32_t width, int32_t height) {
    const VectorAxes axes{width, height};
    if (scratch.vector_axes_set && scratch.vector_axes == axes) return;
    scratch.vector_axes = axes;
    scratch.vector_axes_set = true;
    int32_t* columns = scratch.vector_columns();
    int32_t* rows = scratch.vector_rows();
    int32_t* row_offsets = scratch.vector_row_offsets();
    for (int32_t value = INT16_MIN; value <= INT16_MAX; ++value) {
        const auto c = static_cast<int16_t>(value);
        const CanvasPoint point = sample_point(width, height, geometry, c, c);
        columns[value] = point.x;
        rows[value] = point.y;
        row_offsets[value] = point.y * width;
    }
}

// One line's lone points in pen Point; Step, when not 0, is the sample
// step (1 along frame rows). Out of line and with the pen a constant, so
// that the 32-bit build keeps this loop's values in its registers.
template <intptr_t Step, uint8_t Point>
[[gnu::noinline]] void points_of_line(const YcPixel* sample, const YcPixel* const end, const intptr_t step,
                                      uint8_t* const plane, const int32_t* const column_of,
                                      const int32_t* const row_offset_of) {
    for (; sample != end; sample += Step != 0 ? Step : step)
        plane[column_of[sample->cb] + row_offset_of[sample->cr]] = Point;
}

template <uint8_t Point>
auto points_kernel(intptr_t step) {
    return step == 1 ? points_of_line<1, Point> : points_of_line<0, Point>;
}

// Every sample a lone point; the cursor ends on the last.
CanvasPoint trace_points(const VectorTraceJob& job) {
    const auto points = job.point == plane_index(PEN_WHITE) ? points_kernel<plane_index(PEN_WHITE)>(job.sample_step)
                                                            : points_kernel<plane_index(PEN_BLACK)>(job.sample_step);
    for (int32_t line = 0; line < job.line_count; ++line) {
        const YcPixel* const sample = job.first + line * job.line_step;
        points(sample, sample + job.samples * job.sample_step, job.sample_step, job.planes.along.bytes,
               job.column_of, job.row_offset_of);
    }
    const YcPixel& last = job.first[(job.line_count - 1) * job.line_step + (job.samples - 1) * job.sample_step];
    return plane_point(job, last);
}

// The point pen at a point: along, and its byte across cleared, so that a
// join across painted before it no longer shows there.
void paint_joined_point(const VectorPlanes& planes, CanvasPoint at, uint8_t point) {
    planes.along.row(at.y)[at.x] = point;
    planes.across.row(at.x)[at.y] = 0;
}

// The join from one point to the next, then the first point again. A join
// steeper than a diagonal is painted across, where its runs lie along
// plane rows.
[[gnu::noinline]] void paint_join(const VectorPlanes& planes, CanvasPoint from, CanvasPoint to, uint8_t point) {
    const int32_t dx = to.x - from.x;
    const int32_t dy = to.y - from.y;
    if (std::abs(dy) > std::abs(dx)) {
        paint_plane_line(planes.across.row(from.x) + from.y, planes.across.stride, dy, dx, PLANE_JOIN);
    } else {
        paint_plane_line(planes.along.row(from.y) + from.x, planes.along.stride, dx, dy, PLANE_JOIN);
    }
    paint_joined_point(planes, from, point);
}

// Whether a join that this call paints later is the join of sample s
// again, so that every byte this one would paint is painted over: two
// samples on (points taking turns between two places, as a checkerboard of
// two colours gives) or at sample s of the next line. Judged by the
// samples' Cb and Cr, which decide the points: cheaper than the points.
bool joined_again(const VectorTraceJob& job, const YcPixel* line, const YcPixel* next_line, int32_t s) {
    const intptr_t step = job.sample_step;
    const uint32_t from = chroma_of(line[(s - 1) * step]);
    const uint32_t to = chroma_of(line[s * step]);
    if (s + 2 < job.samples && chroma_of(line[(s + 1) * step]) == from && chroma_of(line[(s + 2) * step]) == to)
        return true;
    return next_line != nullptr && chroma_of(next_line[(s - 1) * step]) == from &&
           chroma_of(next_line[s * step]) == to;
}

// plot_vector_sample for each sample and close_vector_line for each line,
// on the planes, less what is painted over within the call: the final
// bytes are those of the last writes, so a write that a later one repeats
// changes nothing. A line's first point, and every sample on the point
// before it, are painted again by the join after them or by the line's
// end; a join that joined_again finds is painted again with its point.
CanvasPoint trace_joined(const VectorTraceJob& job) {
    CanvasPoint from{};
    for (int32_t line = 0; line < job.line_count; ++line) {
        const YcPixel* const samples = job.first + line * job.line_step;
        const YcPixel* const next_line = line + 1 < job.line_count ? samples + job.line_step : nullptr;
        from = plane_point(job, samples[0]);
        uint32_t previous = chroma_of(samples[0]);
        for (int32_t s = 1; s < job.samples; ++s) {
            const YcPixel& sample = samples[s * job.sample_step];
            const uint32_t chroma = chroma_of(sample);
            if (chroma == previous) continue;
            previous = chroma;
            const CanvasPoint to = plane_point(job, sample);
            if (to == from) continue;
            if (!joined_again(job, samples, next_line, s)) paint_join(job.planes, from, to, job.point);
            from = to;
        }
        paint_joined_point(job.planes, from, job.point);
    }
    return from;
}

}  // namespace

VectorPlanes vector_planes(const TraceScratch& scratch, int32_t width, int32_t height, const ScopeSettings& settings) {
    return VectorPlanes{PenPlane{scratch.plane(), width, height, width},
                        PenPlane{scratch.second_plane(), height, settings.no_join ? 0 : width, height}};
}

void trace_vector_lines(const VectorPlanes& planes, const VectorGeometry& geometry, const YcImage& frame,
                        int32_t first_line, int32_t line_count, const ScopeSettings& settings, TraceScratch& scratch) {
    if (line_count <= 0 || frame.width <= 0 || frame.height <= 0) return;
    build_vector_tables(scratch, geometry, planes.along.columns, planes.along.rows);
    const bool vertical = settings.vertical();
    VectorTraceJob job{};
    job.line_step = vertical ? 1 : frame.stride;
    job.sample_step = vertical ? frame.stride : 1;
    job.first = frame.pixels + first_line * job.line_step;
    job.line_count = line_count;
    job.samples = vertical ? frame.height : frame.width;
    job.column_of = scratch.vector_columns();
    job.row_of = scratch.vector_rows();
    job.row_offset_of = scratch.vector_row_offsets();
    job.planes = planes;
    job.point = plane_index(settings.invert ? PEN_BLACK : PEN_WHITE);
    const CanvasPoint last = settings.no_join ? trace_points(job) : trace_joined(job);
    scratch.cursor.vector_col = last.x;
    scratch.cursor.vector_row = last.y;
}

void resolve_vector_planes(const VectorPlanes& planes, const YcImage& canvas) {
    // A byte set across wins: onto its byte along, then one pass onto the canvas.
    fold_pen_plane(planes.across, planes.along);
    resolve_pen_plane(planes.along, canvas.pixels, canvas.stride, 1);
}

}  // namespace vistrace
