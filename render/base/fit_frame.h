#pragma once
// Host frames sized to the picture they are about to hold.

#include <cstdint>

#include "emuhost/host_frame.h"

namespace vistrace {

// Gives `frame` a picture of width x height, keeping its buffer when it already has that size.
inline void fit_frame(HostFrame& frame, int32_t width, int32_t height) {
    if (frame.width() != width || frame.height() != height) frame = HostFrame::with_margin(width, height);
}

}  // namespace vistrace
