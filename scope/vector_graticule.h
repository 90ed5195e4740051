#pragma once
// The vectorscope's graticule: two axes, two dashed guides, the grey hexagon
// through the six fully saturated colours and the six target marks.

#include <array>
#include <cstdint>

#include "canvas/yc_image.h"
#include "scope/scope_settings.h"
#include "scope/vector_geometry.h"

namespace vistrace {

struct ScopeCoordinates {
    int32_t u;
    int32_t v;
};

// Corners of the hexagon in drawing order; the edge after the last returns to
// the first. Each is a fully saturated colour (Cb = u - 2048, Cr = 2047 - v).
inline constexpr std::array<ScopeCoordinates, 6> HEXAGON_VERTICES = {{
    {1360, 0},     // red
    {3405, 334},   // magenta
    {4095, 2382},  // blue
    {2739, 4095},  // cyan
    {691, 3761},   // green
    {0, 1713},     // yellow
}};

// Draws, in this order: the axes at u = 2047 and v = 2047 (Y only, solid);
// a dashed column at u = track_guide1 and a dashed row at v = track_guide2
// (Y only, always drawn); the hexagon with PEN_GREY; the target marks of
// TARGETS_CCIR601 when check_ccir601 is on, else of TARGETS_DEFAULT. Lines
// span the square's rows or columns; any part that falls outside the canvas
// (a coordinate of 4095 at some sizes, a guide value outside the plane) is
// left out.
void draw_vector_graticule(const YcImage& canvas, const VectorGeometry& geometry, const ScopeSettings& settings);

}  // namespace vistrace
