#pragma once
// The module's one plug-in instance, as the lifecycle owns it: opened by
// on_init, closed by on_exit (both declared with the other callbacks in
// host/callbacks.h).

#include "host/plugin_instance.h"

namespace vistrace {

// The host makes one processing call at a time, so calls never share it at once.
PluginInstance& module_instance();

}  // namespace vistrace
