#include "scope/waveform_trace.h"

#include <array>

#include "canvas/draw.h"
#include "scope/wave_layout.h"
#include "scope/waveform_scale.h"

namespace {

using Components = std::array<int32_t, 3>;

// The three components of sample s of the line, channel order. YC words are
// masked as 16-bit words before they are read as signed, so 8-bit rounding
// moves negative values down.
Components sample_components(const WaveLayout& layout, const WaveSource& source, int32_t line, int32_t s,
                             uint16_t sample_mask) {
    const int32_t x = layout.vertical ? line : s;
    const int32_t y = layout.vertical ? s : line;
    if (layout.rgb) {
        const RgbPixel& pixel = source.rgb.at(x, y);
        return {pixel.r, pixel.g, pixel.b};
    }
    const YcPixel& pixel = source.yc.at(x, y);
    auto masked = [sample_mask](int16_t word) {
        return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(word) & sample_mask));
    };
    return {masked(pixel.y), masked(pixel.cb), masked(pixel.cr)};
}

}  // namespace

void trace_waveform_line(const YcImage& canvas, const WaveSource& source, int32_t line,
                         const ScopeSettings& settings, float scale, TraceCursor& cursor) {
    const WaveLayout& layout = wave_layout(settings);
    const std::array<int32_t, 3>& pens = settings.invert ? layout.inverted_pens : layout.pens;
    const int32_t extent = layout.vertical ? canvas.width : canvas.height;
    const int32_t samples = layout.vertical ? canvas.height : canvas.width;
    // Canvas pixel of sample s at level position p.
    auto x_of = [&layout](int32_t s, int32_t p) { return layout.vertical ? p : s; };
    auto y_of = [&layout](int32_t s, int32_t p) { return layout.vertical ? s : p; };
    for (int32_t s = 0; s < samples; ++s) {
        const Components components = sample_components(layout, source, line, s, settings.sample_mask);
        for (int32_t c = 0; c < 3; ++c) {
            if ((settings.channel_mask & (1 << c)) == 0) continue;
            const int32_t level = components[c] + layout.channel_offset[c];
            int32_t p = level_position(scale, layout.multiplier(level));
            if (p < 0) {
                p = 0;
            } else if (p > extent - 1) {
                p = extent - 1;
            }
            if (s == 0 || settings.no_join) {
                paint_point(canvas, x_of(s, p), y_of(s, p), pen_from_index(pens[c]));
            } else {
                const int32_t previous = cursor.level_pos[c];
                draw_line(canvas, x_of(s - 1, previous), y_of(s - 1, previous), x_of(s, p), y_of(s, p), pens[c]);
            }
            cursor.level_pos[c] = p;
        }
    }
}
