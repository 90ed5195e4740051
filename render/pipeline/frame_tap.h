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
    // Called with each frame just before the plug-in processes it, on the
    // thread of the plug-in instance that traces it (or, for the loop's
    // ordered taps, on the loop's thread in frame order); a failure ends the
    // run.
    virtual Status see(const FrameFacts& facts, const HostFrame& picture) = 0;
    // Called for frame `number` in frame order on the loop's thread, after
    // the plug-in has processed it and before its monitor is written: where
    // what `see` measured goes on to what the lanes share.
    virtual Status deliver(int32_t number) {
        (void)number;
        return Done{};
    }
};

}  // namespace vistrace
