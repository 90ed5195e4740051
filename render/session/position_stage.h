#pragma once
// The picture with its measured lines marked, as the plug-in's position
// display marks them: a stage of the session that runs the plug-in on a copy
// of each frame, with only the position display checkbox switched on for
// that call, before the frame's monitor is drawn.

#include "emuhost/emulated_host.h"
#include "render/pipeline/frame_tap.h"

namespace vistrace {

class PositionStage final : public FrameTap {
public:
    explicit PositionStage(EmulatedHost& host) : host_(host) {}

    Status see(const FrameFacts& facts, const HostFrame& picture) override;
    // The marked picture of the frame seen last.
    const HostFrame& marked() const { return *marked_result_; }

private:
    EmulatedHost& host_;
    HostFrame marked_, spare_;
    const HostFrame* marked_result_ = &marked_;
};

}  // namespace vistrace
