// The waveform kernels: lone points or joined samples, for each sample kind
// and number of channels shown; lone points along frame rows have
// out-of-line loops for the usual pen sets, joins paint runs a chunk of
// plane rows at a time.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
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

// Plane rows a joined trace paints at a time, line after line: their
// positions and runs stay in the core's own cache beside the plane rows.
// They are handled in groups of eight, a group's rows painted or left as
// one.
constexpr int32_t JOIN_CHUNK = 256;
constexpr int32_t GROUP = 8;
static_assert(JOIN_CHUNK / GROUP <= 32);

// A chunk's plane rows as the joins paint them, for each shown channel: the
// positions of its samples with one on each side (row i's sample is
// at[i + 1]), and each row's run: the later part of the join into its sample
// and the earlier part of the join out of it, which share the sample's
// position. crossing has bit i % 8 of byte i / 8 set where the order of the
// parts on row i matters (see trace_joined).
struct JoinChunk {
    static constexpr intptr_t POSITIONS = JOIN_CHUNK + 2;  // entries of one channel's positions
    std::array<int32_t, 3 * POSITIONS> at;
    std::array<std::array<int32_t, JOIN_CHUNK>, 3> lowest;
    std::array<std::array<int32_t, JOIN_CHUNK>, 3> count;
    std::array<uint8_t, JOIN_CHUNK / GROUP> crossing;
    // For each channel and group, the pieces its longest run needs (reach).
    std::array<std::array<uint8_t, JOIN_CHUNK / GROUP>, 3> reach;

    int32_t* positions(size_t c) { return at.data() + static_cast<intptr_t>(c) * POSITIONS; }
};

// The pieces of 16 bytes a group paints each run in: 1, 2 or PIECES, or
// FURTHER for runs of any length.
inline constexpr uint8_t FURTHER = PIECES + 1;
inline uint8_t reach_of(int32_t count) {
    if (count <= PIECE_BYTES) return 1;
    if (count <= 2 * PIECE_BYTES) return 2;
    return count <= PIECES * PIECE_BYTES ? PIECES : FURTHER;
}

// Positions of each shown channel's samples pixel..stop - 1, the first
// channel's into at and each next one JoinChunk::POSITIONS entries on, fetching
// each sample's pixel next_line bytes on ahead: a block's lines lie a frame
// row apart, too far for the core to guess. All channels in one walk, for
// samples a frame row apart; out of line, for the 32-bit build's registers.
template <SampleKind Kind, size_t Shown>
[[gnu::noinline]] void gather_positions(const uint8_t* pixel, const uint8_t* const stop, const intptr_t sample_step,
                                        const intptr_t next_line, const ChannelReader<Kind, Shown>& reader,
                                        int32_t* at) {
    const ChannelReader<Kind, Shown> channels = reader;  // a local copy the position stores cannot alias
    for (; pixel != stop; pixel += sample_step, ++at) {
        __builtin_prefetch(pixel + next_line);
        each_channel<Shown>([&](auto c) {
            at[static_cast<intptr_t>(c) * JoinChunk::POSITIONS] =
                channels.position[c][component_of<Kind>(pixel, channels.offset_of(c), channels.sample_mask)];
        });
    }
}

// Rows first..last - 1 of a chunk's runs and crossings, one at a time.
template <size_t Shown>
void group_runs_one_by_one(JoinChunk& chunk, int32_t first, int32_t last) {
    for (int32_t i = first; i < last; ++i) {
        std::array<Span, 3> run{};
        each_channel<Shown>([&](auto c) {
            const int32_t* at = chunk.positions(c) + i;
            const Span later = on_current_row(at[0], at[1]);
            const Span earlier = on_previous_row(at[1], at[2]);
            run[c] = Span{std::min(later.lowest, earlier.lowest), std::max(later.highest, earlier.highest)};
            const int32_t count = run[c].highest - run[c].lowest + 1;
            chunk.lowest[c][static_cast<size_t>(i)] = run[c].lowest;
            chunk.count[c][static_cast<size_t>(i)] = count;
            uint8_t& group = chunk.reach[c][static_cast<size_t>(i / GROUP)];
            group = std::max(i == first ? uint8_t{1} : group, reach_of(count));
        });
        bool crossing = false;
        for (size_t c = 0; c < Shown; ++c)
            for (size_t d = c + 1; d < Shown; ++d) crossing = crossing || overlap(run[c], run[d]);
        const auto bit = static_cast<uint8_t>(1u << (i % GROUP));
        uint8_t& byte = chunk.crossing[static_cast<size_t>(i / GROUP)];
        byte = static_cast<uint8_t>(crossing ? byte | bit : byte & ~bit);
    }
}

// Levels up to which positions fit the 16-bit lanes of group_runs.
constexpr int32_t NARROW_EXTENT = 32767;

// The runs and crossings of rows first..last - 1 of a chunk (one group), in
// 16-bit lanes (SSE2, which both builds have) when the group is whole and
// narrow (positions below NARROW_EXTENT). Where a join rises from q to p, the
// half rounded up, (q + p + 1) / 2, is the lowest byte of its part on p's
// row; where it falls, the half rounded down is the highest; either way the
// sample's own position bounds the other end.
template <size_t Shown>
void group_runs(JoinChunk& chunk, int32_t first, int32_t last, bool narrow) {
#if defined(__SSE2__)
    if (narrow && last - first == GROUP) {
        const __m128i one = _mm_set1_epi16(1);
        const __m128i zero = _mm_setzero_si128();
        const auto positions = [](const int32_t* at) {
            return _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4)));
        };
        const auto store = [&zero](int32_t* to, __m128i v) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_unpackhi_epi16(v, zero));
        };
        // Each channel's part of the join into its sample and of the join
        // out of it; plain arrays: std::array drops the vector type's alignment.
        __m128i in_lowest[3], in_highest[3], out_lowest[3], out_highest[3];
        each_channel<Shown>([&](auto c) {
            const int32_t* at = chunk.positions(c) + first;
            const __m128i before = positions(at);
            const __m128i p = positions(at + 1);
            const __m128i after = positions(at + 2);
            const __m128i up_in = _mm_avg_epu16(before, p);
            const __m128i down_in = _mm_sub_epi16(up_in, _mm_and_si128(_mm_xor_si128(before, p), one));
            const __m128i up_out = _mm_avg_epu16(p, after);
            const __m128i down_out = _mm_sub_epi16(up_out, _mm_and_si128(_mm_xor_si128(p, after), one));
            in_lowest[c] = _mm_min_epi16(p, up_in);
            in_highest[c] = _mm_max_epi16(p, down_in);
            out_lowest[c] = _mm_min_epi16(p, _mm_add_epi16(down_out, one));
            out_highest[c] = _mm_max_epi16(p, _mm_sub_epi16(up_out, one));
            const __m128i lowest = _mm_min_epi16(in_lowest[c], out_lowest[c]);
            const __m128i count = _mm_add_epi16(_mm_sub_epi16(_mm_max_epi16(in_highest[c], out_highest[c]), lowest), one);
            store(chunk.lowest[c].data() + first, lowest);
            store(chunk.count[c].data() + first, count);
            // The group's longest run: the greatest of the eight lanes.
            __m128i longest = _mm_max_epi16(count, _mm_shuffle_epi32(count, _MM_SHUFFLE(1, 0, 3, 2)));
            longest = _mm_max_epi16(longest, _mm_shuffle_epi32(longest, _MM_SHUFFLE(2, 3, 0, 1)));
            longest = _mm_max_epi16(longest, _mm_shufflelo_epi16(longest, _MM_SHUFFLE(2, 3, 0, 1)));
            chunk.reach[c][static_cast<size_t>(first / GROUP)] = reach_of(_mm_cvtsi128_si32(longest) & 0xFFFF);
        });
        if constexpr (Shown > 1) {
            // A row's parts of joins out must be painted again where the part
            // of channel c's join out meets a later channel d's part of the
            // join in, unless a part of a join out after c's covers the bytes
            // they share (then it is painted last there either way).
            __m128i again = zero;
            for (size_t c = 0; c < Shown; ++c)
                for (size_t d = c + 1; d < Shown; ++d) {
                    const __m128i lowest = _mm_max_epi16(out_lowest[c], in_lowest[d]);
                    const __m128i highest = _mm_min_epi16(out_highest[c], in_highest[d]);
                    __m128i uncovered = _mm_cmpeq_epi16(zero, zero);
                    for (size_t e = c + 1; e < Shown; ++e)
                        uncovered = _mm_and_si128(uncovered, _mm_or_si128(_mm_cmpgt_epi16(out_lowest[e], lowest),
                                                                          _mm_cmpgt_epi16(highest, out_highest[e])));
                    again = _mm_or_si128(again, _mm_andnot_si128(_mm_cmpgt_epi16(lowest, highest), uncovered));
                }
            chunk.crossing[static_cast<size_t>(first / GROUP)] =
                static_cast<uint8_t>(_mm_movemask_epi8(_mm_packs_epi16(again, zero)));
        }
        return;
    }
#else
    (void)narrow;
#endif
    group_runs_one_by_one<Shown>(chunk, first, last);
}

// Whether bytes bytes from a and from b are the same.
inline bool same_bytes(const uint8_t* a, const uint8_t* b, intptr_t bytes) {
#if defined(__SSE2__)
    if (bytes >= 16) {
        const auto same16 = [a, b](intptr_t at) {
            return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)));
        };
        __m128i same = same16(bytes - 16);
        for (intptr_t at = 0; at < bytes - 16; at += 16) same = _mm_and_si128(same, same16(at));
        return _mm_movemask_epi8(same) == 0xFFFF;
    }
#endif
    return std::memcmp(a, b, static_cast<size_t>(bytes)) == 0;
}

// Whether count samples from pixel on, sample_step bytes apart, are those
// of the line line_step bytes before: along frame rows a stretch of bytes,
// along frame columns each sample beside the line before's.
template <SampleKind Kind>
[[gnu::always_inline]] inline bool repeats_line_before(const uint8_t* pixel, int32_t count, intptr_t sample_step, intptr_t line_step) {
    if (sample_step == PIXEL_BYTES<Kind>) return same_bytes(pixel, pixel - line_step, count * sample_step);
    bool same = true;
    for (int32_t s = 0; s < count; ++s, pixel += sample_step)
        same = same && std::memcmp(pixel, pixel - line_step, PIXEL_BYTES<Kind>) == 0;
    return same;
}

// One channel's runs on rows row.. of a group, one plane row after another,
// in as many pieces as the group's longest needs.
inline void paint_runs(uint8_t* row, const intptr_t stride, const int32_t* lowest, const int32_t* count,
                       const int32_t rows, const RunPen pen, const uint8_t reach) {
    const auto each_row = [&](auto paint) {
        for (int32_t i = 0; i < rows; ++i, row += stride) paint(row, lowest[i], count[i], pen);
    };
    switch (reach) {
    case 1: each_row(blend_pieces<1>); break;
    case 2: each_row(blend_pieces<2>); break;
    case PIECES: each_row(blend_pieces<PIECES>); break;
    default: each_row(blend_run); break;  // the branch on each length is the price of the longest
    }
}

// Lines between two comparisons with the line before where no line
// repeated its neighbour's samples.
constexpr int32_t LOOK_BACK_AGAIN = 16;

// Calls f(first, last) for the rows of each group of a chunk of rows rows
// whose bit is set in groups.
template <class F>
void each_group(uint32_t groups, int32_t rows, F&& f) {
    for (; groups != 0; groups &= groups - 1) {
        const int32_t first = std::countr_zero(groups) * GROUP;
        f(first, std::min(first + GROUP, rows));
    }
}

// Joined samples. A block of samples begin..end-1 paints, line after line,
// its samples' plane rows whole, a chunk at a time: each row as one run per
// channel, channel after channel. That is the order of a plain
// sample-by-sample trace (each channel's part of the join into the sample,
// then each channel's part of the join out of it) except where a channel's
// part of the join out meets a later channel's part of the join in, on bytes
// no later part of a join out covers (group_runs; rows taken one by one
// count every two runs that touch): there each channel's part of the join
// out (a line's last sample has none) is painted again, in channel order,
// which gives the plain trace's bytes. Between two blends of a row come
// those of the chunk's other rows being painted, which gives its last store
// time to land. Every plane row gets its bytes in the order of a plain
// trace, whichever block paints them.
//
// Painting a row's runs again gives the same bytes, so a group of rows
// whose samples and their neighbours are those of the line before is left
// as that line painted it.
template <SampleKind Kind, size_t Shown>
void trace_joined(const WaveTraceJob& job) {
    const WaveTraceJob j = job;
    const ChannelReader<Kind, Shown> reader(j);
    const bool narrow = j.plane.columns <= NARROW_EXTENT;
    JoinChunk chunk;
    for (int32_t begin = 0; begin < j.samples; begin += j.block) {
        const int32_t end = std::min(begin + j.block, j.samples);
        // Whether to compare a line with the one before: while lines repeat
        // in places, and now and then where they did not.
        bool look_back = false;
        for (int32_t line = 0; line < j.line_count; ++line) {
            const uint8_t* const first = j.source + line * j.line_step;
            bool repeated = false;
            for (int32_t s0 = begin; s0 < end; s0 += JOIN_CHUNK) {
                const int32_t s1 = std::min(s0 + JOIN_CHUNK, end);
                const int32_t rows = s1 - s0;
                const int32_t group_count = (rows + GROUP - 1) / GROUP;
                uint32_t groups = group_count == 32 ? ~0u : (1u << group_count) - 1;
                // Samples s0 + from - 1 .. s0 + to of the line, those of the line's ends that exist.
                const auto samples_of = [&](int32_t from, int32_t to) {
                    const int32_t lowest = std::max(s0 + from - 1, 0);
                    return std::pair{lowest, std::min(s0 + to + 1, j.samples) - lowest};
                };
                if (look_back) {
                    for (uint32_t g = groups; g != 0; g &= g - 1) {
                        const int32_t from = std::countr_zero(g) * GROUP;
                        const auto [lowest, count] = samples_of(from, std::min(from + GROUP, rows));
                        const uint8_t* const pixel = first + lowest * j.sample_step;
                        __builtin_prefetch(pixel + j.line_step);
                        __builtin_prefetch(pixel + j.line_step + count * j.sample_step - 1);
                        if (repeats_line_before<Kind>(pixel, count, j.sample_step, j.line_step)) {
                            groups &= ~(1u << (from / GROUP));
                            repeated = true;
                        }
                    }
                }
                // The changed groups, a stretch of neighbours at a time.
                for (uint32_t left = groups; left != 0;) {
                    const int32_t g0 = std::countr_zero(left);
                    const int32_t g1 = g0 + std::countr_one(left >> g0);
                    left = g1 < 32 ? left & (~0u << g1) : 0;
                    const int32_t from = g0 * GROUP;
                    const int32_t to = std::min(g1 * GROUP, rows);
                    const auto [lowest, count] = samples_of(from, to);
                    const uint8_t* const pixel = first + lowest * j.sample_step;
                    gather_positions<Kind, Shown>(pixel, pixel + count * j.sample_step, j.sample_step, j.line_step,
                                                  reader, chunk.positions(0) + from + (lowest - (s0 + from - 1)));
                    each_channel<Shown>([&](auto c) {
                        // A line's first sample is a lone point and its last joins nothing.
                        int32_t* const positions = chunk.positions(c) + from;
                        if (s0 + from == 0) positions[0] = positions[1];
                        if (s0 + to == j.samples) positions[to - from + 1] = positions[to - from];
                    });
                    for (int32_t g = from; g < to; g += GROUP) group_runs<Shown>(chunk, g, std::min(g + GROUP, to), narrow);
                }
                uint8_t* const row = j.plane.row(s0);
                each_channel<Shown>([&](auto c) {
                    each_group(groups, rows, [&](int32_t from, int32_t to) {
                        paint_runs(row + from * j.plane.stride, j.plane.stride, chunk.lowest[c].data() + from,
                                   chunk.count[c].data() + from, to - from, reader.run_pen[c],
                                   chunk.reach[c][static_cast<size_t>(from / GROUP)]);
                    });
                });
                if constexpr (Shown > 1) {
                    // A line's last sample joins nothing onward.
                    const int32_t onward = s1 < j.samples ? rows : rows - 1;
                    each_group(groups, onward, [&](int32_t from, int32_t to) {
                        const uint32_t in_group = (1u << (to - from)) - 1;
                        for (uint32_t bits = chunk.crossing[static_cast<size_t>(from / GROUP)] & in_group; bits != 0;
                             bits &= bits - 1) {
                            const int32_t i = from + std::countr_zero(bits);
                            uint8_t* const crossed = row + i * j.plane.stride;
                            each_channel<Shown>([&](auto c) {
                                const int32_t* const at = chunk.positions(c) + i;
                                join_previous(crossed, at[1], at[2], reader.run_pen[c]);
                            });
                        }
                    });
                }
            }
            look_back = repeated || line % LOOK_BACK_AGAIN == 0;
        }
    }
}

template <SampleKind Kind>
constexpr std::array<std::array<WaveKernel, 3>, 2> KERNELS_OF_KIND = {{
    {trace_points<Kind, 1>, trace_points<Kind, 2>, trace_points<Kind, 3>},
    {trace_joined<Kind, 1>, trace_joined<Kind, 2>, trace_joined<Kind, 3>},
}};

// By sample kind, then lone points or joined, then the number of channels shown.
constexpr std::array<std::array<std::array<WaveKernel, 3>, 2>, 3> WAVE_KERNELS = {
    KERNELS_OF_KIND<SampleKind::Yc>, KERNELS_OF_KIND<SampleKind::YcRounded>, KERNELS_OF_KIND<SampleKind::Rgb>};

}  // namespace

WaveKernel wave_kernel(SampleKind kind, bool joined, int32_t shown) {
    return WAVE_KERNELS[static_cast<size_t>(kind)][joined ? 1 : 0][static_cast<size_t>(shown - 1)];
}

}  // namespace vistrace
