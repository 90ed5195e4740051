/*
 * Places a target mark by turning its fractions into colour differences, mapping those to a canvas
 * point and painting a cross there with clipped strokes.
 */
#include "scope/vector_targets.h"

#include <algorithm>

#include "canvas/draw.h"

namespace vistrace {

TargetColour target_colour(float a, float b) {
    return TargetColour{static_cast<int32_t>(2048.0f * a), static_cast<int32_t>(2048.0f * b)};
}

void draw_target_mark(const YcImage& canvas, float a, float b, const VectorGeometry& geometry, int32_t pen_index) {
    const int32_t half = canvas.width < 480 ? 15 : 30;
    const TargetColour colour = target_colour(a, b);
    // For a = -0.253 and b = 0.75, cb is -518 and cr 1536, giving u = 1530 and v = 511.
    const CanvasPoint centre = vector_point(geometry, colour.cb + 2048, 2047 - colour.cr);
    const int32_t cx = std::clamp(centre.x, 0, canvas.width - 1);
    const int32_t cy = std::clamp(centre.y, 0, canvas.height - 1);
    const Pen& pen = pen_from_index(pen_index);

    // The end counts from the clamped start: cy 5 with half 15 paints rows 0 to 29, canvas height
    // permitting.
    const int32_t top = std::max(cy - half, 0);
    const int32_t bottom = std::min(top + 2 * half, canvas.height);
    for (int32_t y = top; y < bottom; ++y) paint_point(canvas, cx, y, pen);
    const int32_t left = std::max(cx - half, 0);
    const int32_t right = std::min(left + 2 * half, canvas.width);
    for (int32_t x = left; x < right; ++x) paint_point(canvas, x, cy, pen);
}

}  // namespace vistrace
