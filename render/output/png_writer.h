#pragma once
// Writes a host frame as an 8-bit RGB PNG, converted by the emulated host's
// BT.601 conversion, into an output target, which it finishes (the run's
// OutputSet commits it).

#include "emuhost/host_frame.h"
#include "render/output/output_target.h"
#include "render/result.h"

namespace vistrace {

Status write_png(OutputTarget& target, const HostFrame& frame);

}  // namespace vistrace
