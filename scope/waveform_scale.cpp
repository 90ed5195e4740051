/*
 * Maps levels to pixels, keeping a margin at both ends: 1044 pixels of YC give a scale of 0.25.
 */
#include "scope/waveform_scale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vistrace {

float wave_scale(int32_t extent, bool rgb) {
    return static_cast<float>((static_cast<double>(extent) - 20.0) * (1.0 / level_full(rgb)));
}

int32_t level_position(float scale, double multiplier) {
    constexpr double LOWEST = std::numeric_limits<int32_t>::min();
    // Leaves room for the margin added after the cast, so the sum cannot overflow.
    constexpr double HIGHEST = std::numeric_limits<int32_t>::max() - WAVE_MARGIN;
    const double product = std::trunc(static_cast<double>(scale) * multiplier + 0.5);
    return static_cast<int32_t>(std::clamp(product, LOWEST, HIGHEST)) + WAVE_MARGIN;
}

}  // namespace vistrace
