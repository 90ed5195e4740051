#pragma once
// process_frame_on with each frame's measured lines split across several
// plug-in instances: each traces its share onto its own plane, and the
// planes are resolved in the order of their lines, so the monitor is
// exactly what one instance draws alone. For hosts of the native build that
// trace one frame on several threads; the DLL never splits.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "host/host_records.h"
#include "host/plugin_instance.h"

namespace vistrace {

// Runs trace(0) .. trace(count - 1), in any order or at once, and returns
// when all have returned.
using RunParts = std::function<void(int32_t count, const std::function<void(int32_t part)>& trace)>;

// Instances beyond this many are left idle.
inline constexpr size_t MAX_SPLIT = 64;

// The first instance is the one process_frame_on would use; the lines are
// shared among it and the others in turn up to the first that has no room
// for the frame. Frames the canvas itself holds, and lines too few for a
// plane, are traced by the first alone. Returns 1, as process_frame_on does.
int32_t process_frame_split(std::span<PluginInstance* const> plugins, const RunParts& run_parts,
                            FilterInstance* instance, FrameRequest* request);

}  // namespace vistrace
