#pragma once
// The vectorscope: the Cb/Cr plane scaled into a centred square.

#include <cstdint>

#include "canvas/yc_image.h"
#include "scope/scope_settings.h"
#include "scope/trace_cursor.h"

// How scope coordinates (u = Cb + 2048, v = 2047 - Cr) map to the canvas.
struct VectorGeometry {
    int32_t vector_divisor;  // scope units per canvas pixel, at least 1
    int32_t margin_x;        // canvas column of u = 0
    int32_t margin_y;        // canvas row of v = 0
};

VectorGeometry compute_vector_geometry(int32_t width, int32_t height);

// Axes, dashed guides, hexagon and the six target marks.
void draw_vector_graticule(const YcImage& canvas, const VectorGeometry& geometry, int32_t track_guide1,
                           int32_t track_guide2, int32_t check_ccir601);

// Plots one sample; first is true for the sample at index 0 of its line.
void plot_vector_sample(const YcImage& canvas, const VectorGeometry& geometry, int16_t cb, int16_t cr, bool first,
                        const ScopeSettings& settings, TraceCursor& cursor);

// Paints the last sample of a line with the point pen.
void close_vector_line(const YcImage& canvas, const TraceCursor& cursor, bool invert);
