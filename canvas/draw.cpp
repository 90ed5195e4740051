#include "canvas/draw.h"

#include <array>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "canvas/line_walk.h"

namespace vistrace {

namespace {

// Fills count pixels from first with one colour. Black is a byte pattern
// for memset, except in the DLL, where the C runtime's memset (msvcrt, as
// Wine gives it) takes about twice as long as the 16-byte stores below; those
// (SSE2, which both builds have) store an 8-pixel, 48-byte pattern.
void fill_pixels(YcPixel* first, int32_t count, const YcPixel& colour) {
#if !defined(_WIN32)
    if (colour.y == 0 && colour.cb == 0 && colour.cr == 0) {
        std::memset(first, 0, sizeof(YcPixel) * static_cast<size_t>(count));
        return;
    }
#endif
    int32_t x = 0;
#if defined(__SSE2__)
    // Pixels one by one up to a 16-byte boundary (a pixel starts there: pixels are
    // 6 bytes at an even address), then aligned stores of the pattern.
    for (; x < count && (reinterpret_cast<uintptr_t>(first + x) & 15) != 0; ++x) first[x] = colour;
    alignas(16) std::array<YcPixel, 8> pattern;
    pattern.fill(colour);
    const auto* lanes = reinterpret_cast<const __m128i*>(pattern.data());
    const __m128i a = _mm_load_si128(lanes), b = _mm_load_si128(lanes + 1), c = _mm_load_si128(lanes + 2);
    auto* bytes = reinterpret_cast<__m128i*>(first + x);
    for (; x + 8 <= count; x += 8, bytes += 3) {
        _mm_store_si128(bytes, a);
        _mm_store_si128(bytes + 1, b);
        _mm_store_si128(bytes + 2, c);
    }
#endif
    for (; x < count; ++x) first[x] = colour;
}

}  // namespace

void clear_canvas(const YcImage& canvas, bool invert) {
    if (canvas.width <= 0 || canvas.height <= 0) return;
    const YcPixel colour = invert ? PEN_TABLE[PEN_WHITE] : YcPixel{0, 0, 0};
    // Rows without padding between them are one run.
    if (canvas.stride == canvas.width) {
        fill_pixels(canvas.pixels, canvas.width * canvas.height, colour);
        return;
    }
    for (int32_t y = 0; y < canvas.height; ++y) fill_pixels(canvas.row(y), canvas.width, colour);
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
