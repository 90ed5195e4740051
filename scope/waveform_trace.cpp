#include "scope/waveform_trace.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "canvas/draw.h"
#include "canvas/pen_plane.h"
#include "canvas/pens.h"
#include "scope/wave_layout.h"
#include "scope/waveform_scale.h"

namespace vistrace {

namespace {

// Position of each level times step, indexed by the level itself: the
// scratch's level table, rebuilt only when the level axis or the step
// changes, so a sample costs one look-up (and a point no multiply).
const int32_t* level_positions(TraceScratch& scratch, float scale, const WaveLayout& layout, int32_t last,
                               int32_t step = 1) {
    const LevelAxis axis{scale, layout.level_full, last, step, layout.vertical};
    int32_t* positions = scratch.level_positions();
    if (!scratch.level_axis_set || !(scratch.level_axis == axis)) {
        scratch.level_axis = axis;
        scratch.level_axis_set = true;
        // RGB levels stay within 0..255.
        const int32_t lowest = layout.rgb ? 0 : LOWEST_LEVEL;
        const int32_t highest = layout.rgb ? 255 : HIGHEST_LEVEL;
        for (int32_t level = lowest; level <= highest; ++level)
            positions[level] = std::clamp(level_position(scale, layout.multiplier(level)), 0, last) * step;
    }
    return positions;
}

// The shown channels in painting order, with their level offsets and pens.
struct Channels {
    int32_t shown = 0;
    std::array<int32_t, 3> channel{};
    std::array<int32_t, 3> offset{};
    std::array<Pen, 3> pen{};
    std::array<int32_t, 3> pen_index{};
};

Channels shown_channels(const WaveLayout& layout, const ScopeSettings& settings) {
    const std::array<int32_t, 3>& pens = settings.invert ? layout.inverted_pens : layout.pens;
    Channels channels;
    for (int32_t c = 0; c < 3; ++c) {
        if ((settings.channel_mask & (1 << c)) == 0) continue;
        const auto i = static_cast<size_t>(channels.shown++);
        channels.channel[i] = c;
        channels.offset[i] = layout.channel_offset[static_cast<size_t>(c)];
        channels.pen_index[i] = pens[static_cast<size_t>(c)];
        channels.pen[i] = pen_from_index(channels.pen_index[i]);
    }
    return channels;
}

// Where a sample's components lie: 16-bit YC words, the same with the low
// four bits dropped (8-bit rounding; the words are masked before they are
// read as signed, so negatives move down), or 8-bit RGB.
enum class SampleKind { Yc, YcRounded, Rgb };

// One call's traces of one frame, as the kernels read them.
struct WaveTraceJob {
    const uint8_t* source;     // sample 0 of the first measured line
    intptr_t line_step;        // bytes from one measured line to the next
    intptr_t sample_step;      // bytes from one sample to the next along a line
    int32_t line_count;
    int32_t samples;           // along every line, at least 1
    int32_t shown;             // channels traced, 1 to 3, in painting order
    std::array<int32_t, 3> component;       // byte offset of each shown channel's component in a pixel
    std::array<const int32_t*, 3> position;  // position by component: the level table shifted by the channel offset
    std::array<uint8_t, 3> pen;             // plane index of each shown channel
    uint16_t sample_mask;
    PenPlane plane;
    intptr_t plane_sample_step;  // plane bytes from one sample to the next; joins need a level step of 1
    intptr_t plane_level_step;   // plane bytes from one level position to the next
    int32_t block;               // samples traced across all lines before the next ones
};

template <SampleKind Kind>
int32_t component_of(const uint8_t* pixel, int32_t offset, uint16_t mask) {
    if constexpr (Kind == SampleKind::Rgb) {
        return pixel[offset];
    } else {
        int16_t word;
        std::memcpy(&word, pixel + offset, sizeof word);
        if constexpr (Kind == SampleKind::YcRounded) word = static_cast<int16_t>(static_cast<uint16_t>(word) & mask);
        return word;
    }
}

// Bytes of one source pixel of a kind.
template <SampleKind Kind>
constexpr intptr_t PIXEL_BYTES = Kind == SampleKind::Rgb ? intptr_t{sizeof(RgbPixel)} : intptr_t{sizeof(YcPixel)};

// Byte offset of channel c's component in a pixel when all three channels
// are shown: R, G, B are the bytes 2, 1, 0 of an RgbPixel; Y, Cb, Cr the
// words 0, 1, 2 of a YcPixel.
template <SampleKind Kind>
constexpr int32_t full_set_component(size_t c) {
    return Kind == SampleKind::Rgb ? 2 - static_cast<int32_t>(c) : 2 * static_cast<int32_t>(c);
}

// A pen as the runs store it: its plane index alone and in the four bytes
// of a 32-bit word. No 64-bit or vector value is kept, so the 32-bit build
// keeps its few general registers, and its stack needs no realigning.
struct RunPen {
    uint8_t index = 0;
    uint32_t word = 0;
    constexpr explicit RunPen(uint8_t pen = 0) : index(pen), word(pen * uint32_t{0x01010101}) {}
};

inline void store2(uint8_t* at, const RunPen& pen) { std::memcpy(at, &pen.word, 2); }
inline void store4(uint8_t* at, const RunPen& pen) { std::memcpy(at, &pen.word, 4); }
inline void store8(uint8_t* at, const RunPen& pen) {
    store4(at, pen);
    store4(at + 4, pen);
}

// Paints count (at least 1) bytes of one plane row from lowest on. One pen,
// so the order within the run does not show: two stores of the largest
// size that fits, the second ending at the run's end, cover any short run
// without a loop and without reading the plane (a read just after an
// overlapping store would wait for it).
inline void run(uint8_t* row, int32_t lowest, int32_t count, const RunPen& pen) {
    uint8_t* byte = row + lowest;
    uint8_t* const end = byte + count;
    if (count < 2) {
        *byte = pen.index;
    } else if (count < 4) {
        store2(byte, pen);
        store2(end - 2, pen);
    } else if (count < 8) {
        store4(byte, pen);
        store4(end - 4, pen);
    } else if (count < 16) {
        store8(byte, pen);
        store8(end - 8, pen);
    } else {
#if defined(__SSE2__)
        // Long runs in 16-byte stores (SSE2: both builds have it).
        const __m128i lanes = _mm_set1_epi8(static_cast<char>(pen.index));
        for (; byte + 16 < end; byte += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(byte), lanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16), lanes);
#else
        for (; byte + 8 < end; byte += 8) store8(byte, pen);
        store8(end - 8, pen);
#endif
    }
}

// draw_line from (s - 1, from) to (s, to) splits into two runs along the
// level axis: the nearer half of the rise on sample s - 1, the rest on sample
// s (a half step rounds toward the end point); equal positions paint one
// byte on each.
inline int32_t on_previous(int32_t length) { return length == 0 ? 1 : (length + 1) / 2; }
inline void join_previous(uint8_t* previous_row, int32_t from, int32_t to, const RunPen& pen) {
    const int32_t n = on_previous(std::abs(to - from));
    run(previous_row, to >= from ? from : from - n + 1, n, pen);
}
inline void join_current(uint8_t* row, int32_t from, int32_t to, const RunPen& pen) {
    const int32_t length = std::abs(to - from);
    const int32_t n = length == 0 ? 1 : length + 1 - on_previous(length);
    run(row, to >= from ? to - n + 1 : to, n, pen);
}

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
            return full_set_component<Kind>(C);
        } else {
            return component[C];
        }
    }
    void positions(const uint8_t* pixel, std::array<int32_t, 3>& out) const {
        each_channel<Shown>([&](auto c) { out[c] = position[c][component_of<Kind>(pixel, offset_of(c), sample_mask)]; });
    }
};

// Lone points of one line along a frame row with all three channels shown
// in their usual pens (Pens). Out of line, with the steps, the component
// offsets and the pens as constants, so that the 32-bit build has
// registers for the rest; the positions are found and painted channel by
// channel, which needs one scratch register.
template <SampleKind Kind, const std::array<int32_t, 3>& Pens>
[[gnu::noinline]] void full_set_along_row(const uint8_t* pixel, const uint8_t* const stop, uint8_t* at_sample,
                                          const std::array<const int32_t*, 3>& positions, const uint16_t mask) {
    const std::array<const int32_t*, 3> position = positions;  // a local copy the plane stores cannot alias
    for (; pixel != stop; pixel += PIXEL_BYTES<Kind>, ++at_sample) {
        each_channel<3>([&](auto c) {
            constexpr int32_t component = full_set_component<Kind>(c);
            at_sample[position[c][component_of<Kind>(pixel, component, mask)]] = plane_index(Pens[c]);
        });
    }
}

// Lone points of one channel along a frame row, from the first sample's
// component on, for the plane bytes at_sample..at_end - 1. Out of line for
// the 32-bit build's registers, as above.
template <SampleKind Kind>
[[gnu::noinline]] void channel_along_row(const uint8_t* component, uint8_t* at_sample, uint8_t* const at_end,
                                         const int32_t* const position, const uint8_t pen, const uint16_t mask) {
    for (; at_sample != at_end; component += PIXEL_BYTES<Kind>, ++at_sample)
        at_sample[position[component_of<Kind>(component, 0, mask)]] = pen;
}

// Whether a job's plane indices are those of a set of pens.
bool same_pens(const std::array<uint8_t, 3>& pens, const std::array<int32_t, 3>& set) {
    return pens[0] == plane_index(set[0]) && pens[1] == plane_index(set[1]) && pens[2] == plane_index(set[2]);
}

using FullSetKernel = void (*)(const uint8_t*, const uint8_t*, uint8_t*, const std::array<const int32_t*, 3>&,
                               uint16_t);

// The along-row kernel for a job's pens, or none.
template <SampleKind Kind>
FullSetKernel full_set_kernel(const std::array<uint8_t, 3>& pens) {
    if constexpr (Kind == SampleKind::Rgb) {
        return same_pens(pens, RGB_PENS) ? full_set_along_row<Kind, RGB_PENS> : nullptr;
    } else {
        if (same_pens(pens, YC_PENS)) return full_set_along_row<Kind, YC_PENS>;
        return same_pens(pens, YC_INVERTED_PENS) ? full_set_along_row<Kind, YC_INVERTED_PENS> : nullptr;
    }
}

// Lone points.
template <SampleKind Kind, size_t Shown>
void trace_points(const WaveTraceJob& job) {
    const WaveTraceJob j = job;  // a local copy the plane stores cannot alias
    const ChannelReader<Kind, Shown> reader(j);
    const bool along_rows = j.sample_step == PIXEL_BYTES<Kind> && j.plane_sample_step == 1;
    FullSetKernel full_set = nullptr;
    if constexpr (Shown == 3) full_set = along_rows ? full_set_kernel<Kind>(j.pen) : nullptr;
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
                channel_along_row<Kind>(pixel + j.component[0], at_sample, at_sample + (end - begin), j.position[0],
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

// The joins of samples pixel..stop - 1 along a frame row, all three
// channels in their usual pens (Pens), onto plane rows row on; last holds
// the previous sample's positions, as it is left for the next. Out of line
// with the steps and pens as constants, for the 32-bit build's registers.
template <SampleKind Kind, const std::array<int32_t, 3>& Pens>
[[gnu::noinline]] void full_set_joins_along_row(const uint8_t* pixel, const uint8_t* const stop, uint8_t* row,
                                                const intptr_t stride, const std::array<const int32_t*, 3>& positions,
                                                const uint16_t mask, std::array<int32_t, 3>& last) {
    const std::array<const int32_t*, 3> position = positions;  // local copies the plane stores cannot alias
    std::array<int32_t, 3> from = last;
    for (; pixel != stop; pixel += PIXEL_BYTES<Kind>, row += stride) {
        each_channel<3>([&](auto c) {
            constexpr RunPen pen(plane_index(Pens[c]));
            const int32_t to = position[c][component_of<Kind>(pixel, full_set_component<Kind>(c), mask)];
            join_previous(row - stride, from[c], to, pen);
            join_current(row, from[c], to, pen);
            from[c] = to;
        });
    }
    last = from;
}

using FullSetJoins = void (*)(const uint8_t*, const uint8_t*, uint8_t*, intptr_t, const std::array<const int32_t*, 3>&,
                              uint16_t, std::array<int32_t, 3>&);

// The along-row joins for a job's pens, or none.
template <SampleKind Kind>
FullSetJoins full_set_joins(const std::array<uint8_t, 3>& pens) {
    if constexpr (Kind == SampleKind::Rgb) {
        return same_pens(pens, RGB_PENS) ? full_set_joins_along_row<Kind, RGB_PENS> : nullptr;
    } else {
        if (same_pens(pens, YC_PENS)) return full_set_joins_along_row<Kind, YC_PENS>;
        return same_pens(pens, YC_INVERTED_PENS) ? full_set_joins_along_row<Kind, YC_INVERTED_PENS> : nullptr;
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
    FullSetJoins full_set = nullptr;
    if constexpr (Shown == 3) full_set = j.sample_step == PIXEL_BYTES<Kind> ? full_set_joins<Kind>(j.pen) : nullptr;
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
                each_channel<Shown>(
                    [&](auto c) { join_current(row, last[c], p[c], reader.run_pen[c]); });
                last = p;
            }
            ++s;
            const uint8_t* pixel = first + s * j.sample_step;
            const uint8_t* const stop = first + std::max(end, s) * j.sample_step;
            uint8_t* row = j.plane.row(s);
            if (full_set != nullptr) {
                full_set(pixel, stop, row, j.plane.stride, j.position, j.sample_mask, last);
                pixel = stop;
            } else {
                for (; pixel != stop; pixel += j.sample_step, row += j.plane.stride) {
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
                each_channel<Shown>(
                    [&](auto c) { join_previous(previous_row, last[c], p[c], reader.run_pen[c]); });
            }
        }
    }
}

using WaveKernel = void (*)(const WaveTraceJob&);

template <SampleKind Kind>
constexpr std::array<std::array<WaveKernel, 3>, 2> KERNELS_OF_KIND = {{
    {trace_points<Kind, 1>, trace_points<Kind, 2>, trace_points<Kind, 3>},
    {trace_joined<Kind, 1>, trace_joined<Kind, 2>, trace_joined<Kind, 3>},
}};

// By sample kind, then lone points or joined, then the number of channels shown.
constexpr std::array<std::array<std::array<WaveKernel, 3>, 2>, 3> WAVE_KERNELS = {
    KERNELS_OF_KIND<SampleKind::Yc>, KERNELS_OF_KIND<SampleKind::YcRounded>, KERNELS_OF_KIND<SampleKind::Rgb>};

// Plane bytes one block of samples paints across all measured lines: small
// enough to stay in the core's own cache while every line goes over it.
constexpr int64_t BLOCK_BYTES = 64 * 1024;

}  // namespace

namespace {

// Joins over frame rows want the plane across the canvas, so that a join is
// a run of bytes; lone points and traces of columns take it as the canvas
// lies, where neighbouring samples of similar level share a plane row.
bool plane_across_canvas(const ScopeSettings& settings) {
    return !wave_layout(settings).vertical && !settings.no_join;
}

}  // namespace

PenPlane wave_plane(const TraceScratch& scratch, const ScopeSettings& settings, int32_t width, int32_t height) {
    if (plane_across_canvas(settings)) return PenPlane{scratch.plane(), height, width, height};
    return PenPlane{scratch.plane(), width, height, width};
}

void trace_waveform_lines(const PenPlane& plane, const WaveSource& source, int32_t first_line, int32_t line_count,
                          const ScopeSettings& settings, float scale, TraceScratch& scratch) {
    const WaveLayout& layout = wave_layout(settings);
    const Channels channels = shown_channels(layout, settings);
    if (channels.shown == 0 || plane.columns <= 0 || plane.rows <= 0 || line_count <= 0) return;

    WaveTraceJob job{};
    const auto* pixels = layout.rgb ? reinterpret_cast<const uint8_t*>(source.rgb.pixels)
                                    : reinterpret_cast<const uint8_t*>(source.yc.pixels);
    const intptr_t pixel_bytes = layout.rgb ? intptr_t{sizeof(RgbPixel)} : intptr_t{sizeof(YcPixel)};
    const intptr_t row_bytes = pixel_bytes * (layout.rgb ? source.rgb.stride : source.yc.stride);
    job.line_step = layout.vertical ? pixel_bytes : row_bytes;
    job.sample_step = layout.vertical ? row_bytes : pixel_bytes;
    job.source = pixels + first_line * job.line_step;
    job.line_count = line_count;
    // Plane row s holds the level axis of sample s, or (points over frame rows) the plane lies as the canvas.
    const bool sample_rows = layout.vertical || plane_across_canvas(settings);
    job.samples = sample_rows ? plane.rows : plane.columns;
    const int32_t extent = sample_rows ? plane.columns : plane.rows;
    job.plane_sample_step = sample_rows ? plane.stride : 1;
    job.plane_level_step = sample_rows ? 1 : plane.stride;
    job.shown = channels.shown;
    // Points take plane offsets straight from the table; joins need positions (a level step of 1).
    const int32_t step = settings.no_join ? static_cast<int32_t>(job.plane_level_step) : 1;
    const int32_t* positions = level_positions(scratch, scale, layout, extent - 1, step);
    for (size_t i = 0; i < static_cast<size_t>(channels.shown); ++i) {
        const int32_t c = channels.channel[i];
        // R, G, B are the bytes 2, 1, 0 of an RgbPixel; Y, Cb, Cr the words 0, 1, 2 of a YcPixel.
        job.component[i] = layout.rgb ? 2 - c : c * 2;
        job.position[i] = positions + channels.offset[i];
        job.pen[i] = plane_index(channels.pen_index[i]);
    }
    job.sample_mask = settings.sample_mask;
    job.plane = plane;
    // A block of samples spans its plane rows. Points over frame rows need
    // none: each line reads its frame row in order, and its samples of
    // similar level share plane rows.
    const int64_t fitting = job.plane_level_step == 1 ? BLOCK_BYTES / extent : job.samples;
    job.block = line_count == 1 || fitting >= job.samples ? job.samples
                                                          : static_cast<int32_t>(std::max<int64_t>(fitting, 1));

    const SampleKind kind = layout.rgb ? SampleKind::Rgb
                                       : (settings.sample_mask == 0xFFFF ? SampleKind::Yc : SampleKind::YcRounded);
    WAVE_KERNELS[static_cast<size_t>(kind)][settings.no_join ? 0 : 1][static_cast<size_t>(channels.shown - 1)](job);

    // The cursor ends on the last sample of the last line.
    const uint8_t* last = job.source + (line_count - 1) * job.line_step + (job.samples - 1) * job.sample_step;
    for (size_t i = 0; i < static_cast<size_t>(channels.shown); ++i) {
        const int32_t value = layout.rgb ? component_of<SampleKind::Rgb>(last, job.component[i], 0)
                                         : component_of<SampleKind::YcRounded>(last, job.component[i], job.sample_mask);
        scratch.cursor.level_pos[channels.channel[i]] = job.position[i][value] / step;
    }
}

void resolve_wave_plane(const PenPlane& plane, const YcImage& canvas, const ScopeSettings& settings) {
    if (plane_across_canvas(settings)) {
        resolve_pen_plane(plane, canvas.pixels, 1, canvas.stride);
    } else {
        resolve_pen_plane(plane, canvas.pixels, canvas.stride, 1);
    }
}

void trace_waveform_lines_direct(const YcImage& canvas, const WaveSource& source, int32_t first_line,
                                 int32_t line_count, const ScopeSettings& settings, float scale, TraceCursor& cursor,
                                 TraceScratch* tables) {
    const WaveLayout& layout = wave_layout(settings);
    const Channels channels = shown_channels(layout, settings);
    const int32_t last = (layout.vertical ? canvas.width : canvas.height) - 1;
    const int32_t samples = layout.vertical ? canvas.height : canvas.width;
    const int32_t* positions = tables != nullptr ? level_positions(*tables, scale, layout, last) : nullptr;
    const auto position = [&](int32_t level) {
        return positions != nullptr ? positions[level]
                                    : std::clamp(level_position(scale, layout.multiplier(level)), 0, last);
    };
    const auto masked = [&settings](int16_t word) {
        return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(word) & settings.sample_mask));
    };
    // The canvas pixel of sample s at level position p.
    const auto at = [&canvas, &layout](int32_t s, int32_t p) {
        return layout.vertical ? &canvas.at(p, s) : &canvas.at(s, p);
    };
    for (int32_t line = first_line; line < first_line + line_count; ++line) {
        for (int32_t s = 0; s < samples; ++s) {
            const int32_t x = layout.vertical ? line : s;
            const int32_t y = layout.vertical ? s : line;
            std::array<int32_t, 3> components{};
            if (layout.rgb) {
                const RgbPixel& pixel = source.rgb.at(x, y);
                components = {pixel.r, pixel.g, pixel.b};
            } else {
                const YcPixel& pixel = source.yc.at(x, y);
                components = {masked(pixel.y), masked(pixel.cb), masked(pixel.cr)};
            }
            for (size_t i = 0; i < static_cast<size_t>(channels.shown); ++i) {
                const auto c = static_cast<size_t>(channels.channel[i]);
                const int32_t p = position(components[c] + channels.offset[i]);
                int32_t& previous = cursor.level_pos[c];
                const int32_t px = layout.vertical ? p : s;
                const int32_t py = layout.vertical ? s : p;
                if (s == 0 || settings.no_join) {
                    paint_point(canvas, px, py, channels.pen[i]);
                } else {
                    // The line from the previous sample as its two runs along the level axis.
                    const int32_t length = std::abs(p - previous);
                    const int32_t direction = p >= previous ? 1 : -1;
                    const int32_t before = on_previous(length);
                    const int32_t after = length == 0 ? 1 : length + 1 - before;
                    for (int32_t n = 0; n < before; ++n) *at(s - 1, previous + n * direction) = channels.pen[i];
                    for (int32_t n = 0; n < after; ++n) *at(s, p - n * direction) = channels.pen[i];
                }
                previous = p;
            }
        }
    }
}

}  // namespace vistrace
