#pragma once
// The waveform monitor: level axis, graticule and traces.

#include <cstdint>

#include "canvas/rgb_image.h"
#include "canvas/yc_image.h"
#include "scope/scope_settings.h"
#include "scope/trace_cursor.h"

// Pixels added to every level position.
inline constexpr int32_t WAVE_MARGIN = 10;

// Full scale of the level axis: 4096 for YC, 256 for RGB.
int32_t level_full(bool rgb);

// Pixels per level step for a level axis of extent pixels, single precision.
float wave_scale(int32_t extent, bool rgb);

// truncate(scale * multiplier + 0.5) + WAVE_MARGIN, in double precision, not clamped.
int32_t level_position(float scale, double multiplier);

// Reference lines, the 75% or CCIR 601 lines and the optional dashed guides,
// for the layout the settings select.
void draw_wave_graticule(const YcImage& canvas, const ScopeSettings& settings);

// What one measured line is read from: the frame's YC image, or in the RGB
// layouts the frame's rows as the host converted them.
struct WaveSource {
    YcImage yc;
    RgbImage rgb;
};

// Paints the traces of measured line `line` (a frame column in vertical
// layouts, a row otherwise) of one frame over the canvas.
void trace_waveform_line(const YcImage& canvas, const WaveSource& source, int32_t line,
                         const ScopeSettings& settings, float scale, TraceCursor& cursor);
