#include "scope/vector_trace.h"

#include <bit>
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

// The memo's slot for the join from..to: a multiplicative hash of both.
uint32_t* memo_slot(uint32_t* memo, int32_t shift, uint32_t from, uint32_t to) {
    return memo + 2 * ((from * 0x9E3779B1u + to * 0x85EBCA77u) >> shift);
}

// What marking a line's joins reads and writes besides its samples.
struct JoinMarking {
    const int32_t* column_of;
    const int32_t* row_offset_of;
    uint32_t* memo;  // pairs of plane offsets
    int32_t shift;   // of a memo_slot hash
    uint32_t* marks;
};

// Walking one line's samples backwards from last (its sample bit -
// first_bit), sets the mark of each join that the call must paint (bit
// first_bit + s for the join into sample s): those the memo does not hold
// yet. A join it holds comes again later with its point, so every byte it
// would paint is painted over. A slot holds the join put there last; a join
// lost from it is painted more than once, which changes nothing. Step,
// when not 0, is the sample step (1 along frame rows). Out of line and with
// the step a constant, so that the 32-bit build keeps the loop over
// unchanged samples in its registers.
template <intptr_t Step>
[[gnu::noinline]] void mark_painted_joins(const YcPixel* sample, const intptr_t step, uint32_t bit,
                                          const uint32_t first_bit, const JoinMarking& marking) {
    uint32_t to_chroma = chroma_of(*sample);
    auto offset = [&marking](const YcPixel& at) {
        return static_cast<uint32_t>(marking.column_of[at.cb] + marking.row_offset_of[at.cr]);
    };
    uint32_t to = offset(*sample);
    for (; bit != first_bit; --bit) {
        sample -= Step != 0 ? Step : step;
        const uint32_t chroma = chroma_of(*sample);
        if (chroma == to_chroma) continue;
        to_chroma = chroma;
        const uint32_t from = offset(*sample);
        if (from == to) continue;
        uint32_t* const slot = memo_slot(marking.memo, marking.shift, from, to);
        if (slot[0] != from || slot[1] != to) {
            slot[0] = from;
            slot[1] = to;
            marking.marks[bit / 32] |= 1u << (bit % 32);
        }
        to = from;
    }
}

// plot_vector_sample for each sample and close_vector_line for each line,
// on the planes, less what is painted over within the call: the final
// bytes are those of the last writes, so a write that a later one repeats
// changes nothing. Only the marked joins are painted, each with its point;
// a line's first point, and every sample on the point before it, are
// painted again by the join after them or by the line's end.
CanvasPoint trace_joined(const VectorTraceJob& job, const TraceScratch& scratch) {
    const int64_t sample_count = int64_t{job.line_count} * job.samples;
    const auto words = static_cast<size_t>((sample_count + 31) / 32);
    // A memo of about a quarter as many joins as samples, within its room:
    // clearing it costs no more than the call's own work.
    constexpr int32_t MEMO_BITS = std::countr_zero(JOIN_MEMO_ENTRIES);
    int32_t memo_bits = 6;
    while (memo_bits < MEMO_BITS && (int64_t{1} << (memo_bits + 2)) < sample_count) ++memo_bits;
    uint32_t* const memo = scratch.join_memo();
    uint32_t* const marks = scratch.join_marks();
    std::memset(memo, 0, (size_t{2} << memo_bits) * sizeof(uint32_t));
    std::memset(marks, 0, words * sizeof(uint32_t));
    const JoinMarking marking{job.column_of, job.row_offset_of, memo, 32 - memo_bits, marks};
    const auto mark = job.sample_step == 1 ? mark_painted_joins<1> : mark_painted_joins<0>;
    for (int32_t line = job.line_count - 1; line >= 0; --line) {
        const uint32_t first_bit = static_cast<uint32_t>(line) * static_cast<uint32_t>(job.samples);
        mark(job.first + line * job.line_step + (job.samples - 1) * job.sample_step, job.sample_step,
             first_bit + static_cast<uint32_t>(job.samples - 1), first_bit, marking);
    }

    const intptr_t step = job.sample_step;
    CanvasPoint last{};
    for (int32_t line = 0; line < job.line_count; ++line) {
        const YcPixel* const samples_of_line = job.first + line * job.line_step;
        const uint32_t first_bit = static_cast<uint32_t>(line) * static_cast<uint32_t>(job.samples);
        const uint32_t end_bit = first_bit + static_cast<uint32_t>(job.samples);
        for (uint32_t w = first_bit / 32; w <= (end_bit - 1) / 32; ++w) {
            uint32_t word = marks[w];
            if (w == first_bit / 32) word &= ~0u << (first_bit % 32);
            if (w == (end_bit - 1) / 32 && end_bit % 32 != 0) word &= ~(~0u << (end_bit % 32));
            for (; word != 0; word &= word - 1) {
                const auto s = static_cast<int32_t>(w * 32 + static_cast<uint32_t>(std::countr_zero(word)) -
                                                    first_bit);
                paint_join(job.planes, plane_point(job, samples_of_line[(s - 1) * step]),
                           plane_point(job, samples_of_line[s * step]), job.point);
            }
        }
        last = plane_point(job, samples_of_line[(job.samples - 1) * step]);
        paint_joined_point(job.planes, last, job.point);
    }
    return last;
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
    const CanvasPoint last = settings.no_join ? trace_points(job) : trace_joined(job, scratch);
    scratch.cursor.vector_col = last.x;
    scratch.cursor.vector_row = last.y;
}

void resolve_vector_planes(const VectorPlanes& planes, const YcImage& canvas) {
    // A byte set across wins: onto its byte along, then one pass onto the canvas.
    fold_pen_plane(planes.across, planes.along);
    resolve_pen_plane(planes.along, canvas.pixels, canvas.stride, 1);
}

}  // namespace vistrace
