#pragma once
// A host frame in the form the page paints: its RGB pixels (converted as the
// renderer's PNG output converts them) in runs, lossless and compact for
// what is mostly flat (a monitor's black, a picture's flat areas), made on a
// few threads, each its own rows.
//
// The pixels in rows from the top, as tokens: a number n in LEB128 (seven
// bits a byte, least significant first, the high bit set on every byte but
// the last); (n >> 1) + 1 pixels follow. An even n gives one R, G, B for all
// of them, an odd n an R, G, B for each.

#include <cstdint>
#include <string>

#include "emuhost/host_frame.h"

namespace vistrace {

// Appends the runs of `frame`'s picture to `out`; `threads` share its rows.
void append_pixel_runs(std::string& out, const HostFrame& frame, int32_t threads);

}  // namespace vistrace
