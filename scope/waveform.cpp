#include "scope/waveform.h"

// Drawn in full by the waveform monitor; until then the layouts show a clear canvas.
int32_t level_full(bool rgb) { return rgb ? 256 : 4096; }

float wave_scale(int32_t extent, bool rgb) {
    return static_cast<float>((static_cast<double>(extent) - 20.0) * (1.0 / level_full(rgb)));
}

int32_t level_position(float scale, double multiplier) {
    return static_cast<int32_t>(static_cast<double>(scale) * multiplier + 0.5) + WAVE_MARGIN;
}

void draw_wave_graticule(const YcImage& /*canvas*/, const ScopeSettings& /*settings*/) {}

void trace_waveform_line(const YcImage& /*canvas*/, const WaveSource& /*source*/, int32_t /*line*/,
                         const ScopeSettings& /*settings*/, float /*scale*/, TraceCursor& /*cursor*/) {}
