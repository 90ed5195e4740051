#pragma once
// The waveform monitor as the driver draws it: the graticule once per call,
// then the traces of every measured line of every frame of the window.

#include "scope/waveform_graticule.h"
#include "scope/waveform_scale.h"
#include "scope/waveform_trace.h"

namespace vistrace {



}  // namespace vistrace
