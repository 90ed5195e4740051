#pragma once
// The waveform traces: each sample of a measured line plotted at its level,
// one trace per shown channel, joined to the sample before it.

#include <cstdint>

#include "canvas/rgb_image.h"
#include "canvas/yc_image.h"
#include "host/scratch.h"
#include "scope/scope_settings.h"

namespace vistrace {

// What one measured line is read from: the frame's YC image, or in the RGB
// layouts the frame's rows as the host converted them. Both have the
// canvas's width and height.
struct WaveSource {
    YcImage yc;
    RgbImage rgb;
};

// Paints the traces of measured lines first_line .. first_line + line_count - 1
// (frame columns in vertical layouts, rows otherwise) of one frame over the
// canvas, with the call's wave_scale: exactly what tracing each line in turn,
// sample by sample, paints. Positions are clamped into the canvas. The first
// sample of every line is a lone point, so the level positions left in the
// scratch's cursor by an earlier line, frame or call never show; the cursor
// ends with the last sample of the last line. Needs the scratch reserved
// for the canvas's size.
void trace_waveform_lines(const YcImage& canvas, const WaveSource& source, int32_t first_line, int32_t line_count,
                          const ScopeSettings& settings, float scale, Scratch& scratch);

// The same pixels and cursor for the YC layouts, traced sample by sample with
// no scratch: for calls outside on_init..on_exit or after a failed allocation.
void trace_waveform_lines_plain(const YcImage& canvas, const YcImage& source, int32_t first_line, int32_t line_count,
                                const ScopeSettings& settings, float scale, TraceCursor& cursor);

}  // namespace vistrace
