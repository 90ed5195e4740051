#pragma once
// The module's scratch as the lifecycle owns it: made by on_init, freed by
// on_exit (both declared with the other callbacks in host/callbacks.h).

#include "host/scratch.h"

namespace vistrace {

// The one Scratch of the module. The host makes one processing call at a
// time, so calls never share it at once.
Scratch& module_scratch();

}  // namespace vistrace
