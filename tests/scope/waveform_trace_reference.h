/*
 * Takes the three components of each sample, turns each into a position on the level axis and
 * paints it in the channel's pen straight onto the canvas, so where channels meet the later one
 * covers the earlier. The cursor holds the last position of each channel and ties a sample to the
 * one before it. Both orientations share the same steps, because (sample, position) pairs are
 * swapped into x and y just at the moment of drawing.
 */
#pragma once
// One measured line traced the plain way, sample by sample and channel by
// channel through level_position, the pens and the plain line (that of
// draw_line_clipped): the oracle
// for the blocked, table-driven trace_waveform_lines.

#include <array>
#include <cstdint>

#include "canvas/draw.h"
#include "canvas/pens.h"
#include "scope/wave_layout.h"
#include "scope/waveform_scale.h"
#include "scope/waveform_trace.h"

using namespace vistrace;

inline void reference_trace_waveform_line(const YcImage& canvas, const WaveSource& source, int32_t line,
                                          const ScopeSettings& settings, float scale, TraceCursor& cursor) {
    const WaveLayout& layout = wave_layout(settings);
    const std::array<int32_t, 3>& pens = settings.invert ? layout.inverted_pens : layout.pens;
    const int32_t extent = layout.vertical ? canvas.width : canvas.height;
    const int32_t samples = layout.vertical ? canvas.height : canvas.width;
    auto x_of = [&layout](int32_t s, int32_t p) { return layout.vertical ? p : s; };
    auto y_of = [&layout](int32_t s, int32_t p) { return layout.vertical ? s : p; };
    // The mask works on the 16-bit pattern and the sign is restored afterwards: with 0xFFF0, -1
    // becomes -16, not 65520. RGB bytes are not masked.
    auto masked = [&settings](int16_t word) {
        return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(word) & settings.sample_mask));
    };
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
        for (size_t c = 0; c < 3; ++c) {
            if ((settings.channel_mask & (1 << c)) == 0) continue;
            int32_t p = level_position(scale, layout.multiplier(components[c] + layout.channel_offset[c]));
            if (p < 0) {
                p = 0;
            } else if (p > extent - 1) {
                p = extent - 1;
            }
            const Pen& pen = pen_from_index(pens[c]);
            // The first sample ignores the cursor, so a position left by another line cannot pull
            // in a join.
            if (s == 0 || settings.no_join) {
                canvas.at(x_of(s, p), y_of(s, p)) = pen;
            } else {
                const int32_t previous = cursor.level_pos[c];
                draw_line_clipped(canvas, x_of(s - 1, previous), y_of(s - 1, previous), x_of(s, p), y_of(s, p), pen);
            }
            cursor.level_pos[c] = p;
        }
    }
}
