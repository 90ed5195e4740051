#pragma once
// The waveform traces: each sample of a measured line plotted at its level,
// one trace per shown channel, joined to the sample before it.

#include <cstdint>

#include "canvas/pen_plane.h"
#include "canvas/rgb_image.h"
#include "canvas/yc_image.h"
#include "scope/trace_scratch.h"
#include "scope/scope_settings.h"

namespace vistrace {

// What one measured line is read from: the frame's YC image, or in the RGB
// layouts the frame's rows as the host converted them. Both have the
// canvas's width and height.
struct WaveSource {
    YcImage yc;
    RgbImage rgb;
};

// The plane the traces of a width x height canvas paint, laid out along the
// traces: plane row s holds the level axis of sample s, so a join is a run
// of adjacent bytes. Needs the scratch reserved for the canvas's size.
PenPlane wave_plane(const TraceScratch& scratch, const ScopeSettings& settings, int32_t width, int32_t height);

// Paints the traces of measured lines first_line .. first_line + line_count - 1
// (frame columns in vertical layouts, rows otherwise) of one frame into the
// plane, with the call's wave_scale: once resolved, exactly what tracing each
// line in turn, sample by sample, paints on the canvas. Positions are
// clamped into the canvas. The first sample of every line is a lone point,
// so the level positions left in the scratch's cursor by an earlier line,
// frame or call never show; the cursor ends with the last sample of the
// last line.
void trace_waveform_lines(const PenPlane& plane, const WaveSource& source, int32_t first_line, int32_t line_count,
                          const ScopeSettings& settings, float scale, TraceScratch& scratch);

// Paints what the traces left in the plane onto the canvas and clears the plane.
void resolve_wave_plane(const PenPlane& plane, const YcImage& canvas, const ScopeSettings& settings);

// The same pixels and cursor, traced sample by sample straight onto the
// canvas: for calls with too few samples to pay for a plane, for a frame
// whose image is the canvas itself, and (YC layouts, with no tables) for
// calls outside on_init..on_exit or after a failed allocation. Positions come
// from the scratch's level table when tables is given, else are computed.
void trace_waveform_lines_direct(const YcImage& canvas, const WaveSource& source, int32_t first_line,
                                 int32_t line_count, const ScopeSettings& settings, float scale, TraceCursor& cursor,
                                 TraceScratch* tables);

}  // namespace vistrace
