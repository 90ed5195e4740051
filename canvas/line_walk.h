#pragma once
// The stepping of draw_line, for any element a canvas or a plane is made of.

#include <cstdint>
#include <cstdlib>

namespace vistrace {

// Lines this many times longer than they are wide walk by runs.
inline constexpr int32_t RUN_WALK_MIN_RUN = 4;

// The pixels walk_line_pointer's steps give, 0 < minor < major, as runs of
// one minor position each. Pixel i sits at minor position
// floor((2 * minor * i + major) / (2 * major)), so run r > 0 starts at pixel
// ceil((2r - 1) * major / (2 * minor)) and is major / minor pixels long or
// one more, by an error kept per run rather than per pixel.
template <typename Element>
void walk_runs(Element* pixel, int32_t major, int32_t minor, intptr_t major_step, intptr_t minor_step,
               Element ink) {
    const int32_t twice_minor = 2 * minor;
    const int32_t run = major / minor;
    const int32_t run_error = 2 * (major % minor);
    int32_t length = (major + twice_minor - 1) / twice_minor;  // run 0
    int32_t err = length * twice_minor - major;                  // in [0, 2 * minor)
    int32_t walked = 0;
    for (int32_t r = 0;; ++r) {
        for (int32_t i = 0; i < length; ++i) pixel[i * major_step] = ink;
        pixel += length * major_step + minor_step;
        walked += length;
        if (r + 1 == minor) break;
        length = run;
        err -= run_error;
        if (err < 0) {
            err += twice_minor;
            ++length;
        }
    }
    for (int32_t i = 0; i <= major - walked; ++i) pixel[i * major_step] = ink;
}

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
    if (x_major && major >= RUN_WALK_MIN_RUN * minor) {
        walk_runs(pixel, major, minor, major_step, minor_step, ink);
        return;
    }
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
