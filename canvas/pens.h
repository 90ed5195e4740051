#pragma once
// Pens: fixed colours that overwrite all three components of one pixel.

#include <array>
#include <cstddef>
#include <cstdint>

#include "canvas/yc_image.h"

namespace vistrace {

// A pen is the value it paints; painting a pixel overwrites it whole.
using Pen = YcPixel;

// Indices into PEN_TABLE. 7 and 8 are repeats of 2 and 0 that nothing selects
// but the host-visible table keeps.
enum PenIndex : int32_t {
    PEN_RED = 0,
    PEN_GREEN = 1,
    PEN_BLUE = 2,
    PEN_CYAN = 3,
    PEN_MAGENTA = 4,
    PEN_YELLOW = 5,
    PEN_WHITE = 6,
    PEN_GREY = 9,
    PEN_BLACK = 10,
    PEN_COUNT = 11,
};

inline constexpr std::array<Pen, PEN_COUNT> PEN_TABLE = {{
    {2047, -2047, 2047},   // 0 red
    {4095, -2047, -2047},  // 1 green
    {2047, 2047, -2047},   // 2 blue
    {4095, 2047, -2047},   // 3 cyan
    {4095, 2047, 2047},    // 4 magenta
    {4095, -2047, 0},      // 5 yellow
    {4095, 0, 0},          // 6 white
    {2047, 2047, -2047},   // 7 blue again
    {2047, -2047, 2047},   // 8 red again
    {2047, 0, 0},          // 9 mid grey
    {0, 0, 0},             // 10 black
}};

// Light grey of the vectorscope's joins; deliberately outside the table.
inline constexpr Pen PEN_JOIN = {3000, 0, 0};

inline constexpr const Pen& pen_from_index(int32_t index) { return PEN_TABLE[static_cast<std::size_t>(index)]; }

}  // namespace vistrace
