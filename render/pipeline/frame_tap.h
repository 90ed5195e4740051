#pragma once
// Sees every frame that the renderer runs through the plug-in, as the frame
// reaches the plug-in.

#include <cstdint>

#include "emuhost/host_frame.h"
#include "render/media/frame_facts.h"
#include "render/base/result.h"

namespace vistrace {

class FrameTap {
public:
    virtual ~FrameTap() = default;
    // Called with each frame just before the plug-in processes it, so
    // before its monitor is written; a failure ends the run.
    virtual Status see(const FrameFacts& facts, const HostFrame& picture) = 0;
};

}  // namespace vistrace
