#pragma once
// The vectorscope's trace: every sample of a line plotted as a point and,
// unless no_join is set, joined to the sample before it by a light-grey line.

#include <cstdint>

#include "canvas/yc_image.h"
#include "scope/scope_settings.h"
#include "scope/trace_cursor.h"
#include "scope/vector_geometry.h"

// Plots the sample (Cb, Cr) at its vector_point clamped into the canvas, so
// samples beyond the nominal range gather at the canvas edges. first is true
// for the sample at index 0 of its line: it, and every sample under no_join,
// is painted as a lone point. Any other sample draws a PEN_JOIN line from the
// previous point (unless both share a pixel) and then repaints the previous
// point with the point pen, so joins never cover the points they link.
// Leaves the sample's point in cursor.vector_col and cursor.vector_row.
void plot_vector_sample(const YcImage& canvas, const VectorGeometry& geometry, int16_t cb, int16_t cr, bool first,
                        const ScopeSettings& settings, TraceCursor& cursor);

// Paints the last sample of a line with the point pen, which no later
// sample of that line would do.
void close_vector_line(const YcImage& canvas, const TraceCursor& cursor, bool invert);
