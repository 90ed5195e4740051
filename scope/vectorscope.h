#pragma once
// The vectorscope: the Cb/Cr plane scaled into a centred square, its
// graticule and the traced samples of the measured lines.

#include "scope/vector_geometry.h"
#include "scope/vector_graticule.h"
#include "scope/vector_trace.h"

namespace vistrace {



}  // namespace vistrace
