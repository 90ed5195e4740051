#pragma once
// Writes a host frame as an 8-bit RGB PNG, converted by the emulated host's
// BT.601 conversion, into an output target, which it finishes (the run's
// OutputSet commits it).

#include <cstdint>
#include <vector>

#include "emuhost/host_frame.h"
#include "render/base/result.h"
#include "render/files/output_target.h"

namespace vistrace {

Status write_png(OutputTarget& target, const HostFrame& frame);

// The same PNG in memory.
Result<std::vector<uint8_t>> png_bytes(const HostFrame& frame);

}  // namespace vistrace
