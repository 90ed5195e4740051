#pragma once
// The linked core's callbacks on a plug-in instance of the host's own, so
// that several hosts in one process (several sessions, or frames traced
// side by side) share no scratch. The DLL offers only its table's.

#include <memory>

#include "emuhost/emulated_host.h"
#include "host/callbacks.h"

namespace vistrace {

// A fresh instance, kept alive by the calls and so by the host holding them.
inline PluginCalls own_instance() {
    const auto plugin = std::make_shared<PluginInstance>();
    return PluginCalls{
        [plugin](FilterInstance*) { return init_instance(*plugin); },
        [plugin](FilterInstance*) { return exit_instance(*plugin); },
        [plugin](FilterInstance* instance, FrameRequest* request) {
            return process_frame_on(*plugin, instance, request);
        },
    };
}

}  // namespace vistrace
