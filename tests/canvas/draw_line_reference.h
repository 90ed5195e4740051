#pragma once
// The line as the plain step-by-step algorithm paints it, pixel by pixel
// through the pen: the oracle for the specialised draw_line.

#include <cstdint>
#include <cstdlib>

#include "canvas/pens.h"
#include "canvas/yc_image.h"

inline void reference_draw_line(const YcImage& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Pen& pen) {
    if (x0 == x1 && y0 == y1) return;
    const int32_t dx = x1 - x0, dy = y1 - y0;
    const int32_t ax = std::abs(dx), ay = std::abs(dy);
    const int32_t sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    int32_t x = x0, y = y0;
    if (ay < ax) {
        int32_t err = -ax;
        for (int32_t i = 0; i <= ax; ++i) {
            canvas.at(x, y) = pen;
            err += 2 * ay;
            x += sx;
            if (err >= 0) {
                y += sy;
                err -= 2 * ax;
            }
        }
    } else {
        int32_t err = -ay;
        for (int32_t i = 0; i <= ay; ++i) {
            canvas.at(x, y) = pen;
            err += 2 * ax;
            y += sy;
            if (err >= 0) {
                x += sx;
                err -= 2 * ay;
            }
        }
    }
}
