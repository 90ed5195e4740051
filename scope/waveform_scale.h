#pragma once
// The waveform's level axis: how a level becomes a canvas position. The
// graticule and the traces share it, so a sample lands on the line of its level.

#include <cstdint>

namespace vistrace {

// Pixels added to every level position.
inline constexpr int32_t WAVE_MARGIN = 10;

// Full scale of the level axis: 4096 for YC, 256 for RGB.
constexpr int32_t level_full(bool rgb) { return rgb ? 256 : 4096; }

// Pixels per level step on a level axis `extent` pixels long: (extent - 20) /
// level_full, rounded to single precision. Zero at 20 pixels and negative
// below, where the axis folds toward position 10.
float wave_scale(int32_t extent, bool rgb);

// truncate(scale * multiplier + 0.5) + WAVE_MARGIN, with the scale widened to
// double and truncation toward zero; not clamped to the canvas. Products past
// the 32-bit range, reached only with host values far outside the trackbar
// ranges, saturate instead of overflowing.
int32_t level_position(float scale, double multiplier);

}  // namespace vistrace
