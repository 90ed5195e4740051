/*
 * Packs the channels whose bits are set in the settings' mask to the front of parallel arrays, in
 * ascending channel order.
 */
#pragma once
// The waveform channels a call shows, in painting order, with their level
// offsets and pens.

#include <array>
#include <cstddef>
#include <cstdint>

#include "canvas/pens.h"
#include "scope/scope_settings.h"
#include "scope/wave_layout.h"

namespace vistrace {

// Only entries below shown are filled; the rest keep their initial values.
struct ShownChannels {
    int32_t shown = 0;
    std::array<int32_t, 3> channel{};
    std::array<int32_t, 3> offset{};
    std::array<Pen, 3> pen{};
    std::array<int32_t, 3> pen_index{};
};

inline ShownChannels shown_channels(const WaveLayout& layout, const ScopeSettings& settings) {
    const std::array<int32_t, 3>& pens = settings.invert ? layout.inverted_pens : layout.pens;
    ShownChannels channels;
    for (int32_t c = 0; c < 3; ++c) {
        // Mask 5 puts channel 0 in slot 0 and channel 2 in slot 1, so shown ends at 2.
        if ((settings.channel_mask & (1 << c)) == 0) continue;
        const auto i = static_cast<size_t>(channels.shown++);
        channels.channel[i] = c;
        // Layout tables are indexed by channel c, results by slot i.
        channels.offset[i] = layout.channel_offset[static_cast<size_t>(c)];
        channels.pen_index[i] = pens[static_cast<size_t>(c)];
        channels.pen[i] = pen_from_index(channels.pen_index[i]);
    }
    return channels;
}

}  // namespace vistrace
