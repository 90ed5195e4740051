#pragma once
// A host's plug-in that traces each frame's lines on several instances of
// its own side by side, one thread each, with the pixels of one instance
// alone: one frame drawn sooner, for a viewer that waits for each. A band
// too narrow to repay another instance is traced by fewer.

#include <cstdint>

#include "emuhost/emulated_host.h"

namespace vistrace {

// The callbacks of `instances` plug-in instances (1: one, on the caller's thread).
PluginCalls split_plugin(int32_t instances);

}  // namespace vistrace
