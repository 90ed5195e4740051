#include "scope/waveform_trace.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "canvas/draw.h"
#include "canvas/pens.h"
#include "scope/wave_layout.h"
#include "scope/waveform_scale.h"

namespace vistrace {

namespace {

// Position of each level, indexed by the level itself: the scratch's level
// table, rebuilt only when the level axis changes, so a sample costs one look-up.
const int32_t* level_positions(Scratch& scratch, float scale, const WaveLayout& layout, int32_t last) {
    const LevelAxis axis{scale, layout.level_full, last, layout.vertical};
    int32_t* positions = scratch.level_positions();
    if (!scratch.level_axis_set || !(scratch.level_axis == axis)) {
        scratch.level_axis = axis;
        scratch.level_axis_set = true;
        // RGB levels stay within 0..255.
        const int32_t lowest = layout.rgb ? 0 : LOWEST_LEVEL;
        const int32_t highest = layout.rgb ? 255 : HIGHEST_LEVEL;
        for (int32_t level = lowest; level <= highest; ++level)
            positions[level] = std::clamp(level_position(scale, layout.multiplier(level)), 0, last);
    }
    return positions;
}

// The canvas seen from one layout's axes: sample index s along the traces,
// level position p across them.
template <bool Vertical>
struct TraceAxes {
    YcPixel* origin;
    intptr_t stride;

    YcPixel* at(int32_t s, int32_t p) const { return Vertical ? origin + s * stride + p : origin + p * stride + s; }

    // Paints count (at least 1) pixels at sample s from position first on,
    // one step of direction (+1 or -1) apart.
    void run(int32_t s, int32_t first, int32_t count, int32_t direction, const Pen& pen) const {
        YcPixel* pixel = at(s, first);
        const intptr_t step = Vertical ? direction : direction * stride;
        // Most runs are short: two stores cover them without a loop; the
        // second repaints the first pixel when the run has only one.
        pixel[0] = pen;
        pixel[count > 1 ? step : 0] = pen;
        for (int32_t i = 2; i < count; ++i) pixel[i * step] = pen;
    }

    // draw_line from (s - 1, from) to (s, to) splits into two runs: the
    // nearer half of the rise on sample s - 1, the rest on sample s (a half
    // step rounds toward the end point); equal positions paint one pixel on each.
    static int32_t on_previous(int32_t length) { return length == 0 ? 1 : (length + 1) / 2; }
    void join_previous(int32_t s, int32_t from, int32_t to, const Pen& pen) const {
        const int32_t rise = to - from;
        run(s - 1, from, on_previous(rise < 0 ? -rise : rise), rise < 0 ? -1 : 1, pen);
    }
    void join_current(int32_t s, int32_t from, int32_t to, const Pen& pen) const {
        const int32_t rise = to - from;
        const int32_t length = rise < 0 ? -rise : rise;
        const int32_t count = length == 0 ? 1 : length + 1 - on_previous(length);
        // Painted from the end point back; one pen, so the order within the run does not show.
        run(s, to, count, rise < 0 ? 1 : -1, pen);
    }
    void join(int32_t s, int32_t from, int32_t to, const Pen& pen) const {
        join_previous(s, from, to, pen);
        join_current(s, from, to, pen);
    }
};

// The measured lines of a YC source: components masked as 16-bit words
// before they are read as signed, so 8-bit rounding moves negatives down.
// Without rounding the mask changes nothing and is left out.
template <bool Masked>
struct YcLines {
    YcImage image;
    bool vertical;
    uint16_t mask;

    struct Line {
        const YcPixel* first;  // sample 0
        intptr_t step;         // pixels from one sample to the next
        uint16_t mask;
        int32_t masked(int16_t word) const {
            return Masked ? static_cast<int16_t>(static_cast<uint16_t>(word) & mask) : word;
        }
        std::array<int32_t, 3> operator()(int32_t s) const {
            const YcPixel& pixel = first[s * step];
            return {masked(pixel.y), masked(pixel.cb), masked(pixel.cr)};
        }
    };
    Line of(int32_t line) const {
        return vertical ? Line{image.pixels + line, image.stride, mask} : Line{image.row(line), 1, mask};
    }
    // Sample s of every measured column, indexed by the column: the frame's row s.
    Line across(int32_t s) const { return Line{image.row(s), 1, mask}; }
};

// The measured lines of the converted RGB rows: R, G, B in channel order.
struct RgbLines {
    RgbImage image;
    bool vertical;

    struct Line {
        const RgbPixel* first;
        intptr_t step;
        std::array<int32_t, 3> operator()(int32_t s) const {
            const RgbPixel& pixel = first[s * step];
            return {pixel.r, pixel.g, pixel.b};
        }
    };
    Line of(int32_t line) const {
        return vertical ? Line{image.pixels + line, image.stride} : Line{image.row(line), 1};
    }
    Line across(int32_t s) const { return Line{image.row(s), 1}; }
};

// The shown channels in painting order, with their level offsets and pens.
struct Channels {
    int32_t shown = 0;
    std::array<int32_t, 3> channel{};
    std::array<int32_t, 3> offset{};
    std::array<Pen, 3> pen{};
};

Channels shown_channels(const WaveLayout& layout, const ScopeSettings& settings) {
    const std::array<int32_t, 3>& pens = settings.invert ? layout.inverted_pens : layout.pens;
    Channels channels;
    for (int32_t c = 0; c < 3; ++c) {
        if ((settings.channel_mask & (1 << c)) == 0) continue;
        const auto i = static_cast<size_t>(channels.shown++);
        channels.channel[i] = c;
        channels.offset[i] = layout.channel_offset[static_cast<size_t>(c)];
        channels.pen[i] = pen_from_index(pens[static_cast<size_t>(c)]);
    }
    return channels;
}

// Calls paint(i) for each shown channel i in painting order, with i a
// compile-time constant so the per-channel values stay in registers.
template <bool AllChannels, class Paint>
[[gnu::always_inline]] inline void each_channel(int32_t shown, Paint&& paint) {
    paint(std::integral_constant<size_t, 0>{});
    if (AllChannels || shown > 1) paint(std::integral_constant<size_t, 1>{});
    if (AllChannels || shown > 2) paint(std::integral_constant<size_t, 2>{});
}

// Paints the shown channels of one layout onto the canvas.
template <bool Vertical, bool AllChannels>
struct Painter {
    TraceAxes<Vertical> axes;
    int32_t shown;
    std::array<int32_t, 3> channel;
    std::array<const int32_t*, 3> table;  // position by component value: the level table shifted by the offset
    std::array<Pen, 3> pen;

    Painter(const TraceAxes<Vertical>& axes, const int32_t* positions, const Channels& channels)
        : axes(axes), shown(channels.shown), channel(channels.channel) {
        for (size_t i = 0; i < 3; ++i) {
            table[i] = positions + channels.offset[i];
            pen[i] = channels.pen[i];
        }
    }

    // Level position of each shown channel, painting order.
    std::array<int32_t, 3> positions_of(const std::array<int32_t, 3>& components) const {
        std::array<int32_t, 3> p{};
        each_channel<AllChannels>(shown, [&](auto i) {
            p[i] = table[i][AllChannels ? components[i] : components[static_cast<size_t>(channel[i])]];
        });
        return p;
    }

    void points(int32_t s, const std::array<int32_t, 3>& p) const {
        each_channel<AllChannels>(shown, [&](auto i) { *axes.at(s, p[i]) = pen[i]; });
    }

    // What a block of one line paints: samples begin..end-1 on their own
    // canvas lines, except that sample begin > 0 paints only the part of its
    // join on its own line, and sample end < count adds the part of its join
    // on line end - 1. So every canvas line gets its pixels in the order of a
    // plain sample-by-sample trace, whichever block paints them. Gives the
    // positions of sample end - 1.
    template <class Line>
    std::array<int32_t, 3> block(const Line& line, int32_t begin, int32_t end, int32_t count, bool no_join) const {
        // A local copy: the pixel stores cannot alias it, so its values stay in registers.
        const Painter self = *this;
        return self.block_of_copy(line, begin, end, count, no_join);
    }

    template <class Line>
    [[gnu::always_inline]] std::array<int32_t, 3> block_of_copy(const Line& line, int32_t begin, int32_t end,
                                                                int32_t count, bool no_join) const {
        std::array<int32_t, 3> last{};
        int32_t s = begin;
        if (no_join || s == 0) {
            const int32_t points_end = no_join ? end : 1;
            for (; s < points_end; ++s) {
                last = positions_of(line(s));
                points(s, last);
            }
            if (no_join) return last;
        } else {
            last = positions_of(line(s - 1));
            const std::array<int32_t, 3> p = positions_of(line(s));
            each_channel<AllChannels>(shown, [&](auto i) { axes.join_current(s, last[i], p[i], pen[i]); });
            last = p;
            ++s;
        }
        for (; s < end; ++s) {
            const std::array<int32_t, 3> p = positions_of(line(s));
            each_channel<AllChannels>(shown, [&](auto i) { axes.join(s, last[i], p[i], pen[i]); });
            last = p;
        }
        if (end < count) {
            const std::array<int32_t, 3> p = positions_of(line(end));
            each_channel<AllChannels>(shown, [&](auto i) { axes.join_previous(end, last[i], p[i], pen[i]); });
        }
        return last;
    }
};

// Canvas bytes that one block of samples paints across all measured lines
// when samples are joined: small enough to stay in the core's own cache
// while the many short runs of every line go over it.
constexpr int64_t BLOCK_BYTES = 128 * 1024;

template <bool Vertical, bool AllChannels, class Lines>
void trace_lines(const TraceAxes<Vertical>& axes, const Lines& lines, int32_t first_line, int32_t line_count,
                 int32_t count, int32_t extent, const int32_t* positions, const Channels& channels, bool no_join,
                 TraceCursor& cursor) {
    const Painter<Vertical, AllChannels> painter(axes, positions, channels);
    const int32_t end_line = first_line + line_count;
    std::array<int32_t, 3> last{};
    if (no_join && Vertical) {
        // Lone points go canvas row by canvas row, reading each frame row once.
        for (int32_t s = 0; s < count; ++s) {
            const auto across = lines.across(s);
            for (int32_t line = first_line; line < end_line; ++line)
                painter.points(s, painter.positions_of(across(line)));
        }
        last = painter.positions_of(lines.of(end_line - 1)(count - 1));
    } else if (no_join) {
        // Lone points along frame rows: reading the rows in order costs less than a cache-sized canvas.
        for (int32_t line = first_line; line < end_line; ++line)
            last = painter.block(lines.of(line), 0, count, count, true);
    } else {
        const int64_t fitting = BLOCK_BYTES / (static_cast<int64_t>(sizeof(YcPixel)) * extent);
        const int32_t block =
            line_count == 1 || fitting >= count ? count : (fitting < 1 ? 1 : static_cast<int32_t>(fitting));
        for (int32_t begin = 0; begin < count; begin += block) {
            const int32_t end = count - begin > block ? begin + block : count;
            for (int32_t line = first_line; line < end_line; ++line)
                last = painter.block(lines.of(line), begin, end, count, false);
        }
    }
    for (int32_t i = 0; i < channels.shown; ++i) {
        cursor.level_pos[channels.channel[static_cast<size_t>(i)]] = last[static_cast<size_t>(i)];
    }
}

template <bool Vertical, class Lines>
void trace_source(const YcImage& canvas, const Lines& lines, int32_t first_line, int32_t line_count,
                  const int32_t* positions, const Channels& channels, bool no_join, TraceCursor& cursor) {
    const TraceAxes<Vertical> axes{canvas.pixels, canvas.stride};
    const int32_t count = Vertical ? canvas.height : canvas.width;
    const int32_t extent = Vertical ? canvas.width : canvas.height;
    if (channels.shown == 3) {
        trace_lines<Vertical, true>(axes, lines, first_line, line_count, count, extent, positions, channels, no_join,
                                    cursor);
    } else {
        trace_lines<Vertical, false>(axes, lines, first_line, line_count, count, extent, positions, channels, no_join,
                                     cursor);
    }
}

template <bool Vertical>
void trace_layout(const YcImage& canvas, const WaveSource& source, int32_t first_line, int32_t line_count,
                  const WaveLayout& layout, const ScopeSettings& settings, float scale, Scratch& scratch) {
    TraceCursor& cursor = scratch.cursor;
    const Channels channels = shown_channels(layout, settings);
    if (channels.shown == 0 || canvas.width <= 0 || canvas.height <= 0 || line_count <= 0) return;
    const int32_t* positions = level_positions(scratch, scale, layout, (Vertical ? canvas.width : canvas.height) - 1);
    if (layout.rgb) {
        trace_source<Vertical>(canvas, RgbLines{source.rgb, Vertical}, first_line, line_count, positions, channels,
                               settings.no_join, cursor);
    } else {
        if (settings.sample_mask == 0xFFFF) {
            trace_source<Vertical>(canvas, YcLines<false>{source.yc, Vertical, settings.sample_mask}, first_line,
                                   line_count, positions, channels, settings.no_join, cursor);
        } else {
            trace_source<Vertical>(canvas, YcLines<true>{source.yc, Vertical, settings.sample_mask}, first_line,
                                   line_count, positions, channels, settings.no_join, cursor);
        }
    }
}

}  // namespace

void trace_waveform_lines(const YcImage& canvas, const WaveSource& source, int32_t first_line, int32_t line_count,
                          const ScopeSettings& settings, float scale, Scratch& scratch) {
    const WaveLayout& layout = wave_layout(settings);
    if (layout.vertical) {
        trace_layout<true>(canvas, source, first_line, line_count, layout, settings, scale, scratch);
    } else {
        trace_layout<false>(canvas, source, first_line, line_count, layout, settings, scale, scratch);
    }
}

void trace_waveform_lines_plain(const YcImage& canvas, const YcImage& source, int32_t first_line, int32_t line_count,
                                const ScopeSettings& settings, float scale, TraceCursor& cursor) {
    const WaveLayout& layout = wave_layout(settings);
    const Channels channels = shown_channels(layout, settings);
    const int32_t last = (layout.vertical ? canvas.width : canvas.height) - 1;
    const int32_t samples = layout.vertical ? canvas.height : canvas.width;
    const auto masked = [&settings](int16_t word) {
        return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(word) & settings.sample_mask));
    };
    for (int32_t line = first_line; line < first_line + line_count; ++line) {
        for (int32_t s = 0; s < samples; ++s) {
            const YcPixel& pixel = layout.vertical ? source.at(line, s) : source.at(s, line);
            const std::array<int32_t, 3> components = {masked(pixel.y), masked(pixel.cb), masked(pixel.cr)};
            for (size_t i = 0; i < static_cast<size_t>(channels.shown); ++i) {
                const auto c = static_cast<size_t>(channels.channel[i]);
                const int32_t p =
                    std::clamp(level_position(scale, layout.multiplier(components[c] + channels.offset[i])), 0, last);
                int32_t& previous = cursor.level_pos[c];
                const int32_t x = layout.vertical ? p : s;
                const int32_t y = layout.vertical ? s : p;
                if (s == 0 || settings.no_join) {
                    paint_point(canvas, x, y, channels.pen[i]);
                } else if (layout.vertical) {
                    draw_line(canvas, previous, s - 1, x, y, channels.pen[i]);
                } else {
                    draw_line(canvas, s - 1, previous, x, y, channels.pen[i]);
                }
                previous = p;
            }
        }
    }
}

}  // namespace vistrace
