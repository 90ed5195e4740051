#pragma once
// draw_line's pixels on a plane of bytes, painted as runs: a line is one run
// of pixels along its major axis per position of its minor axis, and the
// lengths of the runs come from the line's slope with one error term per run,
// so no pixel waits on a branch. Along a plane row a run is adjacent bytes,
// stored a few at a time.

#include <cstdint>

namespace vistrace {

// Stores ink on draw_line's pixels from the byte from to the one dx columns
// and dy rows away, both ends included, in that direction; stride is the
// bytes from one row to the next. dx = dy = 0 stores nothing.
void paint_plane_line(uint8_t* from, intptr_t stride, int32_t dx, int32_t dy, uint8_t ink);

}  // namespace vistrace
