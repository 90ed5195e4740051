/*
 * Fills the scratch's level table for one axis and hands it out again while that axis stays the
 * same. A rebuild overwrites the table in place, so pointers from earlier calls then see the new
 * positions.
 */
#include "scope/wave_level_table.h"

#include <algorithm>

#include "scope/waveform_scale.h"

namespace vistrace {

const int32_t* level_positions(TraceScratch& scratch, float scale, const WaveLayout& layout, int32_t last,
                               int32_t step) {
    const LevelAxis axis{scale, layout.level_full, last, step, layout.vertical};
    int32_t* positions = scratch.level_positions();
    if (!scratch.level_axis_set || !(scratch.level_axis == axis)) {
        scratch.level_axis = axis;
        scratch.level_axis_set = true;
        // RGB levels stay within 0..255.
        const int32_t lowest = layout.rgb ? 0 : LOWEST_LEVEL;
        const int32_t highest = layout.rgb ? 255 : HIGHEST_LEVEL;
        // Clamping comes before the multiplication, so dividing an entry by step gives back a
        // position within 0..last.
        for (int32_t level = lowest; level <= highest; ++level)
            positions[level] = std::clamp(level_position(scale, layout.multiplier(level)), 0, last) * step;
    }
    return positions;
}

}  // namespace vistrace
