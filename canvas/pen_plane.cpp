#include "canvas/pen_plane.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "canvas/plane_line.h"

namespace vistrace {

namespace {

// Plane rows and columns resolved together when the plane lies across the
// canvas: the tile of canvas rows it paints stays in the core's own cache.
constexpr int32_t TILE_ROWS = 64;
constexpr int32_t TILE_COLUMNS = 256;

// Hands each non-zero byte of bytes[first..last-1] to take (its index and
// value) and sets it back to 0.
template <typename Take>
inline void take_set_bytes(uint8_t* bytes, int32_t first, int32_t last, const Take& take) {
    int32_t c = first;
#if defined(__SSE2__)
    // Sixteen bytes at a time; most of a plane is untouched.
    const __m128i zero = _mm_setzero_si128();
    for (; c + 16 <= last; c += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + c));
        auto set = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero))) ^ 0xFFFFu;
        if (set == 0) continue;
        for (; set != 0; set &= set - 1) {
            const int32_t i = c + std::countr_zero(set);
            take(i, bytes[i]);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + c), zero);
    }
#endif
    for (; c < last; ++c) {
        if (bytes[c] == 0) continue;
        take(c, bytes[c]);
        bytes[c] = 0;
    }
}

// Resolves bytes first..last-1 of one plane row onto its canvas pixels.
inline void resolve_run(uint8_t* bytes, int32_t first, int32_t last, YcPixel* line, intptr_t column_step) {
    take_set_bytes(bytes, first, last, [line, column_step](int32_t i, uint8_t index) {
        line[i * column_step] = PLANE_PALETTE[index];
    });
}

}  // namespace

void resolve_pen_plane(const PenPlane& plane, YcPixel* origin, intptr_t row_step, intptr_t column_step) {
    if (column_step == 1) {
        // Plane rows are canvas rows: row by row, in order.
        for (int32_t r = 0; r < plane.rows; ++r) resolve_run(plane.row(r), 0, plane.columns, origin + r * row_step, 1);
        return;
    }
    for (int32_t r0 = 0; r0 < plane.rows; r0 += TILE_ROWS) {
        const int32_t r1 = std::min(r0 + TILE_ROWS, plane.rows);
        for (int32_t c0 = 0; c0 < plane.columns; c0 += TILE_COLUMNS) {
            const int32_t c1 = std::min(c0 + TILE_COLUMNS, plane.columns);
            for (int32_t r = r0; r < r1; ++r) resolve_run(plane.row(r), c0, c1, origin + r * row_step, column_step);
        }
    }
}

void fold_pen_plane(const PenPlane& across, const PenPlane& onto) {
    // Tiles of FOLD_SIDE x FOLD_SIDE bytes, so the bytes written onto stay in the core's own cache.
    constexpr int32_t FOLD_SIDE = 64;
    for (int32_t r0 = 0; r0 < across.rows; r0 += FOLD_SIDE) {
        const int32_t r1 = std::min(r0 + FOLD_SIDE, across.rows);
        for (int32_t c0 = 0; c0 < across.columns; c0 += FOLD_SIDE) {
            const int32_t c1 = std::min(c0 + FOLD_SIDE, across.columns);
            for (int32_t r = r0; r < r1; ++r) {
                take_set_bytes(across.row(r), c0, c1,
                               [&onto, r](int32_t i, uint8_t index) { onto.row(i)[r] = index; });
            }
        }
    }
}

void draw_plane_line(const PenPlane& plane, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t index) {
    paint_plane_line(plane.row(y0) + x0, plane.stride, x1 - x0, y1 - y0, index);
}

}  // namespace vistrace
