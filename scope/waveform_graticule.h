#pragma once
// The waveform graticule: reference lines at zero, half and full scale, the
// 75% line or the three CCIR 601 lines, and on request two dashed guides.

#include "canvas/yc_image.h"
#include "scope/scope_settings.h"

namespace vistrace {

// Draws the graticule of the settings' layout across the whole canvas,
// writing Y only. Marks whose position falls outside the canvas (a level
// axis of 10 pixels or less, guide values beyond the trackbar range) are left out.
void draw_wave_graticule(const YcImage& canvas, const ScopeSettings& settings);

}  // namespace vistrace
