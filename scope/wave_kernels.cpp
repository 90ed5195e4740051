// The waveform kernels: lone points or joined samples, for each sample kind
// and number of channels shown, with out-of-line loops for the usual pen
// sets along frame rows.

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "scope/wave_layout.h"
#include "scope/wave_runs.h"
#include "scope/wave_trace_job.h"

namespace vistrace {

namespace {

// Calls f once for each of the first Shown channels with the channel as a
// compile-time constant, so per-channel values live in registers.
template <size_t Shown, class F>
inline void each_channel(F&& f) {
    [&f]<size_t... C>(std::index_sequence<C...>) { (f(std::integral_constant<size_t, C>{}), ...); }(
        std::make_index_sequence<Shown>{});
}

// A job's per-channel values for Shown channels, copied where the plane
// stores cannot alias them, so they stay in registers.
template <SampleKind Kind, size_t Shown>
struct ChannelReader {
    std::array<int32_t, 3> component;
    std::array<const int32_t*, 3> position;
    std::array<uint8_t, 3> pen;
    std::array<RunPen, 3> run_pen;
    uint16_t sample_mask;

    explicit ChannelReader(const WaveTraceJob& job)
        : component(job.component), position(job.position), pen(job.pen), sample_mask(job.sample_mask) {
        for (size_t c = 0; c < 3; ++c) run_pen[c] = RunPen(pen[c]);
    }
    // With all three channels shown the offsets are the layout's own constants.
    template <size_t C>
    int32_t offset_of(std::integral_constant<size_t, C>) const {
        if constexpr (Shown == 3) {
            return component_offset<Kind>(C);
        } else {
            return component[C];
        }
    }
    void positions(const uint8_t* pixel, std::array<int32_t, 3>& out) const {
        each_channel<Shown>([&](auto c) { out[c] = position[c][component_of<Kind>(pixel, offset_of(c), sample_mask)]; });
    }
};

// Lone points of one line along a frame row with all three channels shown
// in the pens Pens. Out of line, with the steps, the component offsets and
// the pens as constants, so that the 32-bit build has registers for the
// rest; the positions are found and painted channel by channel, which needs
// one scratch register.
template <SampleKind Kind, const std::array<int32_t, 3>& Pens>
[[gnu::noinline]] void full_set_points(const uint8_t* pixel, const uint8_t* const stop, uint8_t* at_sample,
                                       const std::array<const int32_t*, 3>& positions, const uint16_t mask) {
    const std::array<const int32_t*, 3> position = positions;  // a local copy the plane stores cannot alias
    for (; pixel != stop; pixel += PIXEL_BYTES<Kind>, ++at_sample) {
        each_channel<3>([&](auto c) {
            constexpr int32_t component = component_offset<Kind>(c);
            at_sample[position[c][component_of<Kind>(pixel, component, mask)]] = plane_index(Pens[c]);
        });
    }
}

// The joins of samples pixel..stop - 1 along a frame row, all three
// channels in the pens Pens, onto plane rows row on; last holds the
// previous sample's positions, as it is left for the next. Out of line
// with the steps and pens as constants, for the 32-bit build's registers.
// Each sample's pixel on the next line (next_line bytes on) is fetched
// ahead: a block's lines lie a frame row apart, too far for the core to
// guess.
template <SampleKind Kind, const std::array<int32_t, 3>& Pens>
[[gnu::noinline]] void full_set_joins(const uint8_t* pixel, const uint8_t* const stop, const intptr_t next_line,
                                      uint8_t* row, const intptr_t stride,
                                      const std::array<const int32_t*, 3>& positions, const uint16_t mask,
                                      std::array<int32_t, 3>& last) {
    const std::array<const int32_t*, 3> position = positions;  // local copies the plane stores cannot alias
    std::array<int32_t, 3> from = last;
    for (; pixel != stop; pixel += PIXEL_BYTES<Kind>, row += stride) {
        __builtin_prefetch(pixel + next_line);
        each_channel<3>([&](auto c) {
            constexpr RunPen pen(plane_index(Pens[c]));
            const int32_t to = position[c][component_of<Kind>(pixel, component_offset<Kind>(c), mask)];
            join_previous(row - stride, from[c], to, pen);
            join_current(row, from[c], to, pen);
            from[c] = to;
        });
    }
    last = from;
}

// The out-of-line loop of a kernel family for a job's pens when they are
// one of the layout's usual sets, or none: loop_for.template
// operator()<Pens>() gives the family's loop for the set Pens.
template <SampleKind Kind, class LoopFor>
auto pen_set_loop(const std::array<uint8_t, 3>& pens, LoopFor loop_for) {
    const auto same = [&pens](const std::array<int32_t, 3>& set) {
        return pens[0] == plane_index(set[0]) && pens[1] == plane_index(set[1]) && pens[2] == plane_index(set[2]);
    };
    if constexpr (Kind == SampleKind::Rgb) {
        return same(RGB_PENS) ? loop_for.template operator()<RGB_PENS>() : nullptr;
    } else {
        if (same(YC_PENS)) return loop_for.template operator()<YC_PENS>();
        return same(YC_INVERTED_PENS) ? loop_for.template operator()<YC_INVERTED_PENS>() : nullptr;
    }
}

template <SampleKind Kind>
auto full_set_points_for(const std::array<uint8_t, 3>& pens) {
    return pen_set_loop<Kind>(pens, []<const std::array<int32_t, 3>& Pens>() { return &full_set_points<Kind, Pens>; });
}

template <SampleKind Kind>
auto full_set_joins_for(const std::array<uint8_t, 3>& pens) {
    return pen_set_loop<Kind>(pens, []<const std::array<int32_t, 3>& Pens>() { return &full_set_joins<Kind, Pens>; });
}

// Lone points of one channel along a frame row, from the first sample's
// component on, for the plane bytes at_sample..at_end - 1. Out of line for
// the 32-bit build's registers, as above.
template <SampleKind Kind>
[[gnu::noinline]] void channel_points(const uint8_t* component, uint8_t* at_sample, uint8_t* const at_end,
                                      const int32_t* const position, const uint8_t pen, const uint16_t mask) {
    for (; at_sample != at_end; component += PIXEL_BYTES<Kind>, ++at_sample)
        at_sample[position[component_of<Kind>(component, 0, mask)]] = pen;
}

// Lone points.
template <SampleKind Kind, size_t Shown>
void trace_points(const WaveTraceJob& job) {
    const WaveTraceJob j = job;  // a local copy the plane stores cannot alias
    const ChannelReader<Kind, Shown> reader(j);
    const bool along_rows = j.sample_step == PIXEL_BYTES<Kind> && j.plane_sample_step == 1;
    decltype(full_set_points_for<Kind>(j.pen)) full_set = nullptr;
    if constexpr (Shown == 3) full_set = along_rows ? full_set_points_for<Kind>(j.pen) : nullptr;
    std::array<int32_t, 3> p{};
    for (int32_t begin = 0; begin < j.samples; begin += j.block) {
        const int32_t end = std::min(begin + j.block, j.samples);
        for (int32_t line = 0; line < j.line_count; ++line) {
            const uint8_t* pixel = j.source + line * j.line_step + begin * j.sample_step;
            const uint8_t* const stop = pixel + (end - begin) * j.sample_step;
            uint8_t* at_sample = j.plane.bytes + begin * j.plane_sample_step;
            if (full_set != nullptr) {
                full_set(pixel, stop, at_sample, j.position, j.sample_mask);
                continue;
            }
            if (Shown == 1 && along_rows) {
                channel_points<Kind>(pixel + j.component[0], at_sample, at_sample + (end - begin), j.position[0],
                                     j.pen[0], j.sample_mask);
                continue;
            }
            for (; pixel != stop; pixel += j.sample_step, at_sample += j.plane_sample_step) {
                reader.positions(pixel, p);
                each_channel<Shown>([&](auto c) { at_sample[p[c]] = reader.pen[c]; });
            }
        }
    }
}

// The bytes lowest..highest that a join paints on one plane row.
struct Span {
    int32_t lowest;
    int32_t highest;
};
inline Span on_previous_row(int32_t from, int32_t to) {
    const int32_t n = on_previous(std::abs(to - from));
    return to >= from ? Span{from, from + n - 1} : Span{from - n + 1, from};
}
inline Span on_current_row(int32_t from, int32_t to) {
    const int32_t n = on_current(std::abs(to - from));
    return to >= from ? Span{to - n + 1, to} : Span{to, to + n - 1};
}
// Both parts of one channel's trace on a plane row, which share its
// position there: one run, whose order within does not show.
inline void paint_both(uint8_t* row, Span earlier, Span later, const RunPen& pen) {
    const int32_t lowest = std::min(earlier.lowest, later.lowest);
    blend_run(row, lowest, std::max(earlier.highest, later.highest) - lowest + 1, pen);
}

// The plane rows of samples component..stop - 1 of one line's channel,
// from row on: each the earlier part of its sample's join and the later
// one, once the next sample is known. Out of line, with the loop's values
// as parameters, so that the 32-bit build keeps the running ones in its
// registers; earlier and last are left for the next. The next line's
// samples are fetched ahead, as in full_set_joins.
template <SampleKind Kind>
[[gnu::noinline]] void one_channel_rows(const uint8_t* component, const uint8_t* const stop,
                                        const intptr_t sample_step, const intptr_t next_line, uint8_t* row,
                                        const intptr_t stride,
                                        const int32_t* const position, const uint16_t mask, const RunPen pen,
                                        Span& earlier_part, int32_t& last_position) {
    Span earlier = earlier_part;
    int32_t last = last_position;
    for (; component != stop; component += sample_step, row += stride) {
        __builtin_prefetch(component + next_line);
        const int32_t p = position[component_of<Kind>(component, 0, mask)];
        paint_both(row, earlier, on_previous_row(last, p), pen);
        earlier = on_current_row(last, p);
        last = p;
    }
    earlier_part = earlier;
    last_position = last;
}

// Joined samples of one channel. A block of samples begin..end-1 paints,
// line after line, its samples' plane rows whole: each row once the join
// after its sample is known, as one run with the part of the join before it
// (the lone point on row 0). A line's plane row was last painted a block's
// worth of samples ago, so its read for the blend waits for no store. Every
// plane row gets its bytes in the order of a plain sample-by-sample trace,
// whichever block paints them.
template <SampleKind Kind>
void trace_one_channel_joined(const WaveTraceJob& job) {
    const WaveTraceJob j = job;
    const RunPen pen(j.pen[0]);
    const int32_t* const position = j.position[0];
    const uint8_t* const source = j.source + j.component[0];
    const auto at = [&](const uint8_t* component) { return position[component_of<Kind>(component, 0, j.sample_mask)]; };
    for (int32_t begin = 0; begin < j.samples; begin += j.block) {
        const int32_t end = std::min(begin + j.block, j.samples);
        for (int32_t line = 0; line < j.line_count; ++line) {
            const uint8_t* first = source + line * j.line_step;
            int32_t last = at(first + begin * j.sample_step);
            Span earlier{last, last};
            if (begin > 0) earlier = on_current_row(at(first + (begin - 1) * j.sample_step), last);
            one_channel_rows<Kind>(first + (begin + 1) * j.sample_step, first + end * j.sample_step, j.sample_step,
                                   j.line_step, j.plane.row(begin), j.plane.stride, position, j.sample_mask, pen, earlier, last);
            uint8_t* const row = j.plane.row(end - 1);
            const Span later = end < j.samples ? on_previous_row(last, at(first + end * j.sample_step)) : earlier;
            paint_both(row, earlier, later, pen);
        }
    }
}

// Joined samples. A block of samples begin..end-1 paints, line after line,
// its samples' plane rows, except that sample begin > 0 paints only the part
// of its join on its own row, and sample end < samples adds the part of its
// join on row end - 1. So every plane row gets its bytes in the order of a
// plain sample-by-sample trace, whichever block paints them.
template <SampleKind Kind, size_t Shown>
void trace_joined(const WaveTraceJob& job) {
    const WaveTraceJob j = job;
    const ChannelReader<Kind, Shown> reader(j);
    decltype(full_set_joins_for<Kind>(j.pen)) full_set = nullptr;
    if constexpr (Shown == 3) full_set = j.sample_step == PIXEL_BYTES<Kind> ? full_set_joins_for<Kind>(j.pen) : nullptr;
    std::array<int32_t, 3> last{};
    std::array<int32_t, 3> p{};
    for (int32_t begin = 0; begin < j.samples; begin += j.block) {
        const int32_t end = std::min(begin + j.block, j.samples);
        for (int32_t line = 0; line < j.line_count; ++line) {
            const uint8_t* first = j.source + line * j.line_step;
            int32_t s = begin;
            if (s == 0) {
                reader.positions(first, last);
                uint8_t* row = j.plane.row(0);
                each_channel<Shown>([&](auto c) { row[last[c]] = reader.pen[c]; });
            } else {
                reader.positions(first + (s - 1) * j.sample_step, last);
                reader.positions(first + s * j.sample_step, p);
                uint8_t* row = j.plane.row(s);
                each_channel<Shown>([&](auto c) { join_current(row, last[c], p[c], reader.run_pen[c]); });
                last = p;
            }
            ++s;
            const uint8_t* pixel = first + s * j.sample_step;
            const uint8_t* const stop = first + std::max(end, s) * j.sample_step;
            uint8_t* row = j.plane.row(s);
            if (full_set != nullptr) {
                full_set(pixel, stop, j.line_step, row, j.plane.stride, j.position, j.sample_mask, last);
                pixel = stop;
            } else {
                for (; pixel != stop; pixel += j.sample_step, row += j.plane.stride) {
                    __builtin_prefetch(pixel + j.line_step);
                    reader.positions(pixel, p);
                    uint8_t* previous_row = row - j.plane.stride;
                    each_channel<Shown>([&](auto c) {
                        join_previous(previous_row, last[c], p[c], reader.run_pen[c]);
                        join_current(row, last[c], p[c], reader.run_pen[c]);
                    });
                    last = p;
                }
            }
            if (end < j.samples) {
                reader.positions(pixel, p);
                uint8_t* previous_row = j.plane.row(end - 1);
                each_channel<Shown>([&](auto c) { join_previous(previous_row, last[c], p[c], reader.run_pen[c]); });
            }
        }
    }
}

template <SampleKind Kind>
constexpr std::array<std::array<WaveKernel, 3>, 2> KERNELS_OF_KIND = {{
    {trace_points<Kind, 1>, trace_points<Kind, 2>, trace_points<Kind, 3>},
    {trace_one_channel_joined<Kind>, trace_joined<Kind, 2>, trace_joined<Kind, 3>},
}};

// By sample kind, then lone points or joined, then the number of channels shown.
constexpr std::array<std::array<std::array<WaveKernel, 3>, 2>, 3> WAVE_KERNELS = {
    KERNELS_OF_KIND<SampleKind::Yc>, KERNELS_OF_KIND<SampleKind::YcRounded>, KERNELS_OF_KIND<SampleKind::Rgb>};

}  // namespace

WaveKernel wave_kernel(SampleKind kind, bool joined, int32_t shown) {
    return WAVE_KERNELS[static_cast<size_t>(kind)][joined ? 1 : 0][static_cast<size_t>(shown - 1)];
}

}  // namespace vistrace
