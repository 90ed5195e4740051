#pragma once
// The waveform's level table: the clamped level position of every level a
// sample can give, so that a sample costs one look-up.

#include <cstdint>

#include "scope/trace_scratch.h"
#include "scope/wave_layout.h"

namespace vistrace {

// Position of each level times step, indexed by the level itself: the
// scratch's level table, rebuilt only when the level axis or the step
// changes. Needs the scratch reserved.
const int32_t* level_positions(TraceScratch& scratch, float scale, const WaveLayout& layout, int32_t last,
                               int32_t step = 1);

}  // namespace vistrace
