#include "canvas/draw.h"

#include <cstdlib>
#include <cstring>

void clear_canvas(const YcImage& canvas, bool invert) {
    if (canvas.width <= 0 || canvas.height <= 0) return;
    for (int32_t y = 0; y < canvas.height; ++y) {
        YcPixel* row = canvas.row(y);
        if (invert) {
            for (int32_t x = 0; x < canvas.width; ++x) row[x] = PEN_TABLE[PEN_WHITE];
        } else {
            std::memset(row, 0, sizeof(YcPixel) * static_cast<size_t>(canvas.width));
        }
    }
}

namespace {

// The integer line from (x0, y0) to (x1, y1), both ends included, handed to
// plot pixel by pixel from the first end; coincident ends give nothing.
template <typename Plot>
void walk_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Plot plot) {
    if (x0 == x1 && y0 == y1) return;
    const int32_t dx = x1 - x0;
    const int32_t dy = y1 - y0;
    const int32_t ax = std::abs(dx);
    const int32_t ay = std::abs(dy);
    const int32_t sx = (dx > 0) - (dx < 0);
    const int32_t sy = (dy > 0) - (dy < 0);
    int32_t x = x0;
    int32_t y = y0;
    if (ay < ax) {
        int32_t err = -ax;
        for (int32_t i = 0; i <= ax; ++i) {
            plot(x, y);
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
            plot(x, y);
            err += 2 * ax;
            y += sy;
            if (err >= 0) {
                x += sx;
                err -= 2 * ay;
            }
        }
    }
}

}  // namespace

void draw_line(const YcImage& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Pen& pen) {
    walk_line(x0, y0, x1, y1, [&](int32_t x, int32_t y) { paint_point(canvas, x, y, pen); });
}

void draw_line_clipped(const YcImage& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Pen& pen) {
    walk_line(x0, y0, x1, y1, [&](int32_t x, int32_t y) {
        if (canvas.contains(x, y)) paint_point(canvas, x, y, pen);
    });
}
