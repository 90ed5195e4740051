#pragma once
// A plane of one-byte pen indices that traces paint instead of the canvas,
// laid out the way the traces run, and resolved into the canvas once per
// call through a small palette. Painting a byte costs far less than a
// 6-byte pixel a canvas row away, and the last index written to a byte is
// the last pen painted there, so the resolved pixels are exactly those of
// painting the canvas itself.

#include <array>
#include <cstddef>
#include <cstdint>

#include "canvas/pens.h"
#include "canvas/yc_image.h"

namespace vistrace {

// A non-owning view: byte (column, row) is bytes[column + row * stride].
// Index 0 leaves the canvas pixel as it was (the clear and the graticule).
struct PenPlane {
    uint8_t* bytes;
    int32_t columns;
    int32_t rows;
    intptr_t stride;

    uint8_t* row(int32_t r) const { return bytes + static_cast<intptr_t>(r) * stride; }
};

// The plane index of each pen: PEN_TABLE's entries from 1 on, then PEN_JOIN.
inline constexpr uint8_t plane_index(int32_t pen_index) { return static_cast<uint8_t>(pen_index + 1); }
inline constexpr uint8_t PLANE_JOIN = plane_index(PEN_COUNT);

inline constexpr std::array<Pen, PEN_COUNT + 2> PLANE_PALETTE = [] {
    std::array<Pen, PEN_COUNT + 2> palette{};
    for (int32_t i = 0; i < PEN_COUNT; ++i) palette[plane_index(i)] = PEN_TABLE[static_cast<size_t>(i)];
    palette[PLANE_JOIN] = PEN_JOIN;
    return palette;
}();

// Paints every non-zero byte of the plane onto the canvas as its palette pen
// and sets the byte back to 0. Byte (column c, row r) is the canvas pixel at
// origin + r * row_step + c * column_step (in pixels), so one plane serves
// canvases it lies along or across.
void resolve_pen_plane(const PenPlane& plane, YcPixel* origin, intptr_t row_step, intptr_t column_step);

// Moves every non-zero byte of across onto the byte of onto that lies
// across it (byte (column c, row r) onto byte (column r, row c)), over what
// that held, and sets it back to 0. across has as many columns as onto has
// rows, and as many rows as onto has columns.
void fold_pen_plane(const PenPlane& across, const PenPlane& onto);

// draw_line's pixels on the plane: from (x0, y0) to (x1, y1), both ends
// included, coincident ends paint nothing. Coordinates are columns and rows.
void draw_plane_line(const PenPlane& plane, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t index);

}  // namespace vistrace
