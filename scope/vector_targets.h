#pragma once
// The six coloured target marks of the vectorscope: crosses where the
// primary and secondary colours of test bars are expected to plot.

#include <array>
#include <cstdint>

#include "canvas/pens.h"
#include "canvas/yc_image.h"
#include "scope/vector_geometry.h"

namespace vistrace {

// A mark's pen and its position as fractions of 2048: Cb = 2048 a and
// Cr = 2048 b, each truncated toward zero.
struct VectorTarget {
    PenIndex pen;
    float a;
    float b;
};

// Full-range bars at 75%: about three quarters of the way from the centre to
// each hexagon corner. Opposite colours are deliberately not exact mirrors
// (magenta's b is 0.6276 where green's is -0.627).
inline constexpr std::array<VectorTarget, 6> TARGETS_DEFAULT = {{
    {PEN_RED, -0.253f, 0.75f},
    {PEN_GREEN, -0.497f, -0.627f},
    {PEN_BLUE, 0.75f, -0.1224f},
    {PEN_CYAN, 0.253f, -0.75f},
    {PEN_MAGENTA, 0.497f, 0.6276f},
    {PEN_YELLOW, -0.75f, 0.123f},
}};

// Studio-range (CCIR 601) bars: about 0.64 of each corner's distance.
inline constexpr std::array<VectorTarget, 6> TARGETS_CCIR601 = {{
    {PEN_RED, -0.216f, 0.64f},
    {PEN_GREEN, -0.425f, -0.536f},
    {PEN_BLUE, 0.64f, -0.104f},
    {PEN_CYAN, 0.216f, -0.64f},
    {PEN_MAGENTA, 0.425f, 0.536f},
    {PEN_YELLOW, -0.643f, 0.104f},
}};

// The colour differences a mark stands for.
struct TargetColour {
    int32_t cb;
    int32_t cr;
};
TargetColour target_colour(float a, float b);

// A cross of two strokes, 30 pixels long on canvases narrower than 480, else
// 60, centred on the mark's point clamped into the canvas. The vertical
// stroke is painted first. A stroke that would start before the edge starts
// at 0 and keeps its length; one that reaches the far edge stops there.
void draw_target_mark(const YcImage& canvas, float a, float b, const VectorGeometry& geometry, int32_t pen_index);

}  // namespace vistrace
