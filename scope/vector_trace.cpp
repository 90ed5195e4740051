#include "scope/vector_trace.h"

#include <cstdint>

#include "canvas/line_walk.h"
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
    PenPlane plane;        // shaped like the canvas
    uint8_t point;         // plane index of the point pen
};

CanvasPoint plane_point(const VectorTraceJob& job, const YcPixel& sample) {
    return CanvasPoint{job.column_of[sample.cb], job.row_of[sample.cr]};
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
        points(sample, sample + job.samples * job.sample_step, job.sample_step, job.plane.bytes, job.column_of,
               job.row_offset_of);
    }
    const YcPixel& last = job.first[(job.line_count - 1) * job.line_step + (job.samples - 1) * job.sample_step];
    return plane_point(job, last);
}

// One join on the plane: the line from one sample's point to the next, then
// the first point again.
struct PlaneJoin {
    uint8_t* from;
    int32_t x, y, to_x, to_y;
};

inline void paint_join(const PlaneJoin& join, intptr_t stride, uint8_t point) {
    walk_line_pointer(join.from, stride, join.x, join.y, join.to_x, join.to_y, PLANE_JOIN);
    *join.from = point;
}

// plot_vector_sample for each sample and close_vector_line for each line,
// on the plane, each join's steps inline. Every join only overwrites bytes,
// so two joins painted again just after themselves change nothing: where the
// points alternate between two places (a checkerboard of two colours), the
// second pair of joins and every later one are left out.
CanvasPoint trace_joined(const VectorTraceJob& job) {
    const VectorTraceJob j = job;
    const uint8_t point = j.point;
    const intptr_t stride = j.plane.stride;
    int32_t x = 0, y = 0;
    for (int32_t line = 0; line < j.line_count; ++line) {
        const YcPixel* sample = j.first + line * j.line_step;
        x = j.column_of[sample->cb];
        y = j.row_of[sample->cr];
        uint8_t* previous = j.plane.bytes + x + j.row_offset_of[sample->cr];
        *previous = point;
        // The points one and two samples before previous, and a join held
        // back until the next shows whether it repeats the pair before it.
        const uint8_t* back = nullptr;
        const uint8_t* back2 = nullptr;
        bool held = false;
        PlaneJoin held_join{};
        sample += j.sample_step;
        for (int32_t s = 1; s < j.samples; ++s, sample += j.sample_step) {
            const int32_t to_x = j.column_of[sample->cb];
            const int32_t to_y = j.row_of[sample->cr];
            uint8_t* const to = previous + (to_x - x) + (to_y - y) * stride;
            if (held) {
                held = false;
                if (to == back) {
                    // This join and the held one repeat the two just painted.
                    back2 = back;
                    back = previous;
                    previous = to;
                    x = to_x;
                    y = to_y;
                    continue;
                }
                paint_join(held_join, stride, point);
            } else if (to == back && previous == back2) {
                held = true;
                held_join = PlaneJoin{previous, x, y, to_x, to_y};
                back2 = back;
                back = previous;
                previous = to;
                x = to_x;
                y = to_y;
                continue;
            }
            walk_line_pointer(previous, stride, x, y, to_x, to_y, PLANE_JOIN);
            *previous = point;
            back2 = back;
            back = previous;
            previous = to;
            x = to_x;
            y = to_y;
        }
        if (held) paint_join(held_join, stride, point);
        *previous = point;
    }
    return CanvasPoint{x, y};
}

}  // namespace

PenPlane vector_plane(const TraceScratch& scratch, int32_t width, int32_t height) {
    return PenPlane{scratch.plane(), width, height, width};
}

void trace_vector_lines(const PenPlane& plane, const VectorGeometry& geometry, const YcImage& frame,
                        int32_t first_line, int32_t line_count, const ScopeSettings& settings, TraceScratch& scratch) {
    if (line_count <= 0 || frame.width <= 0 || frame.height <= 0) return;
    build_vector_tables(scratch, geometry, plane.columns, plane.rows);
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
    job.plane = plane;
    job.point = plane_index(settings.invert ? PEN_BLACK : PEN_WHITE);
    const CanvasPoint last = settings.no_join ? trace_points(job) : trace_joined(job);
    scratch.cursor.vector_col = last.x;
    scratch.cursor.vector_row = last.y;
}

void resolve_vector_plane(const PenPlane& plane, const YcImage& canvas) {
    resolve_pen_plane(plane, canvas.pixels, canvas.stride, 1);
}

}  // namespace vistrace
