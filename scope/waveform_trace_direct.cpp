// The waveform traces straight onto the canvas, sample by sample.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "canvas/draw.h"
#include "scope/wave_channels.h"
#include "scope/wave_layout.h"
#include "scope/wave_level_table.h"
#include "scope/wave_runs.h"
#include "scope/waveform_scale.h"
#include "scope/waveform_trace.h"

namespace vistrace {

// Each shown channel reads its component of the source pixel, adds the channel's offset and turns
// the sum into a position. cursor.level_pos carries that position to the next sample, which joins
// back to it. With tables null, each position is computed and clamped instead of looked up.
void trace_waveform_lines_direct(const YcImage& canvas, const WaveSource& source, int32_t first_line,
                                 int32_t line_count, const ScopeSettings& settings, float scale, TraceCursor& cursor,
                                 TraceScratch* tables) {
    const WaveLayout& layout = wave_layout(settings);
    const ShownChannels channels = shown_channels(layout, settings);
    // A vertical layout runs levels across the width and samples down the height, so the highest
    // position comes from the width there and from the height otherwise.
    const int32_t last = (layout.vertical ? canvas.width : canvas.height) - 1;
    const int32_t samples = layout.vertical ? canvas.height : canvas.width;
    const int32_t* positions = tables != nullptr ? level_positions(*tables, scale, layout, last) : nullptr;
    const auto position = [&](int32_t level) {
        return positions != nullptr ? positions[level]
                                    : std::clamp(level_position(scale, layout.multiplier(level)), 0, last);
    };
    const auto masked = [&settings](int16_t word) {
        // The mask acts on the bit pattern, and the cast back to int16_t restores the sign: word
        // -1 under mask 0xFFF0 gives -16, not 65520. RGB components skip this.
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
                // Indexed by component c, not by slot i, and read before the assignment at the end
                // of the loop replaces it.
                int32_t& previous = cursor.level_pos[c];
                const int32_t px = layout.vertical ? p : s;
                const int32_t py = layout.vertical ? s : p;
                // Sample 0 has no neighbour on its line, so the cursor is not read there and s - 1
                // below never goes negative.
                if (s == 0 || settings.no_join) {
                    paint_point(canvas, px, py, channels.pen[i]);
                } else {
                    // The line from the previous sample as its two runs along the level axis.
                    const int32_t length = std::abs(p - previous);
                    const int32_t direction = p >= previous ? 1 : -1;
                    const int32_t before = on_previous(length);
                    const int32_t after = on_current(length);
                    // With previous 10 and p 14, the first run starts at 10 and goes up on sample
                    // s - 1; the second starts at 14 and comes back down on sample s.
                    for (int32_t n = 0; n < before; ++n) *at(s - 1, previous + n * direction) = channels.pen[i];
                    for (int32_t n = 0; n < after; ++n) *at(s, p - n * direction) = channels.pen[i];
                }
                previous = p;
            }
        }
    }
}

}  // namespace vistrace
