#include "canvas/pen_plane.h"

#include <algorithm>
#include <cstring>

#include "canvas/line_walk.h"

namespace vistrace {

namespace {

// Plane bytes resolved together: a tile of the canvas this size stays in the
// core's own cache however the plane lies across the canvas.
constexpr int32_t TILE = 64;

}  // namespace

void resolve_pen_plane(const PenPlane& plane, YcPixel* origin, intptr_t row_step, intptr_t column_step) {
    for (int32_t r0 = 0; r0 < plane.rows; r0 += TILE) {
        const int32_t r1 = std::min(r0 + TILE, plane.rows);
        for (int32_t c0 = 0; c0 < plane.columns; c0 += TILE) {
            const int32_t c1 = std::min(c0 + TILE, plane.columns);
            for (int32_t r = r0; r < r1; ++r) {
                uint8_t* bytes = plane.row(r);
                YcPixel* line = origin + r * row_step;
                int32_t c = c0;
                // Most of a plane is untouched: skip it eight bytes at a time.
                for (; c + 8 <= c1; c += 8) {
                    uint64_t word;
                    std::memcpy(&word, bytes + c, sizeof word);
                    if (word == 0) continue;
                    for (int32_t i = c; i < c + 8; ++i) {
                        if (bytes[i] != 0) line[i * column_step] = PLANE_PALETTE[bytes[i]];
                    }
                    std::memset(bytes + c, 0, 8);
                }
                for (; c < c1; ++c) {
                    if (bytes[c] == 0) continue;
                    line[c * column_step] = PLANE_PALETTE[bytes[c]];
                    bytes[c] = 0;
                }
            }
        }
    }
}

void draw_plane_line(const PenPlane& plane, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t index) {
    walk_line_pointer(plane.row(y0) + x0, plane.stride, x0, y0, x1, y1, index);
}

}  // namespace vistrace
