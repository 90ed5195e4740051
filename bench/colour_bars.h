#pragma once
// 75% colour bars: white, yellow, cyan, green, magenta, red, blue, black,
// eight equal columns of 8-bit RGB levels 191 and 0, in the host format.

#include <cstdint>

#include "emuhost/host_frame.h"

using namespace vistrace;

HostFrame colour_bars_75(int32_t width, int32_t height);
