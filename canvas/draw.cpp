#include "canvas/draw.h"

#include <cstdlib>
#include <cstring>

#include "canvas/line_walk.h"

namespace vistrace {

void clear_canvas(const YcImage& canvas, bool invert) {
    if (canvas.width <= 0 || canvas.height <= 0) return;
    const size_t row_bytes = sizeof(YcPixel) * static_cast<size_t>(canvas.width);
    if (!invert) {
        // Rows without padding between them are one block.
        if (canvas.stride == canvas.width) {
            std::memset(canvas.pixels, 0, row_bytes * static_cast<size_t>(canvas.height));
            return;
        }
        for (int32_t y = 0; y < canvas.height; ++y) std::memset(canvas.row(y), 0, row_bytes);
        return;
    }
    // White is no byte pattern: the first row is painted pixel by pixel and copied to the rest.
    YcPixel* first = canvas.row(0);
    for (int32_t x = 0; x < canvas.width; ++x) first[x] = PEN_TABLE[PEN_WHITE];
    for (int32_t y = 1; y < canvas.height; ++y) std::memcpy(canvas.row(y), first, row_bytes);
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
    // The ink is a copy, held in registers: the stores cannot change it.
    walk_line_pointer(canvas.row(y0) + x0, canvas.stride, x0, y0, x1, y1, Pen{pen});
}

void draw_line_clipped(const YcImage& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Pen& pen) {
    walk_line(x0, y0, x1, y1, [&](int32_t x, int32_t y) {
        if (canvas.contains(x, y)) paint_point(canvas, x, y, pen);
    });
}

}  // namespace vistrace
