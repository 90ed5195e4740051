#pragma once
// The stepping of draw_line, for any element a canvas or a plane is made of.

#include <cstdint>
#include <cstdlib>

namespace vistrace {

// Stores ink on the integer line from (x0, y0) to (x1, y1), both ends
// included, in that direction; coincident ends store nothing. start is the
// element of (x0, y0) and stride the elements from one row to the next.
template <typename Element>
void walk_line_pointer(Element* start, intptr_t stride, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       Element ink) {
    if (x0 == x1 && y0 == y1) return;
    const int32_t ax = std::abs(x1 - x0);
    const int32_t ay = std::abs(y1 - y0);
    const intptr_t step_x = x1 > x0 ? 1 : (x1 < x0 ? -1 : 0);
    const intptr_t step_y = y1 > y0 ? stride : (y1 < y0 ? -stride : 0);
    Element* pixel = start;
    // Rows and columns need no error term; short joins often are one or the other.
    if (ay == 0 || ax == 0) {
        const intptr_t step = ay == 0 ? step_x : step_y;
        const int32_t last = ay == 0 ? ax : ay;
        for (int32_t i = 0; i <= last; ++i) pixel[i * step] = ink;
        return;
    }
    // The major axis moves every pixel; the minor one when the error turns
    // non-negative. Strictly less: a diagonal steps along y.
    const bool x_major = ay < ax;
    const int32_t major = x_major ? ax : ay;
    const int32_t minor = x_major ? ay : ax;
    const intptr_t major_step = x_major ? step_x : step_y;
    const intptr_t minor_step = x_major ? step_y : step_x;
    int32_t err = -major;
    for (int32_t i = 0;;) {
        *pixel = ink;
        if (++i > major) break;
        err += 2 * minor;
        pixel += major_step;
        if (err >= 0) {
            pixel += minor_step;
            err -= 2 * major;
        }
    }
}

}  // namespace vistrace
