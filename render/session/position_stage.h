#pragma once
// The picture with its measured lines marked, as the plug-in's position
// display marks them: a stage of the session that runs the plug-in on a copy
// of each frame, with only the position display checkbox switched on for
// that call, before the frame's monitor is drawn. Each plug-in instance has
// its own stage; the marked picture of the frame being written is the one
// delivered last.

#include "emuhost/emulated_host.h"
#include "render/pipeline/frame_tap.h"

namespace vistrace {

class PositionStage final : public FrameTap {
public:
    // `delivered`, when given, is pointed at the marked picture of each frame
    // as it is delivered; several stages may share it.
    explicit PositionStage(EmulatedHost& host, const HostFrame** delivered = nullptr)
        : host_(host), delivered_(delivered) {}

    Status see(const FrameFacts& facts, const HostFrame& picture) override;
    Status deliver(int32_t number) override;
    // The marked picture of the frame seen last.
    const HostFrame& marked() const { return *marked_result_; }

private:
    EmulatedHost& host_;
    const HostFrame** delivered_;
    HostFrame marked_, spare_;
    const HostFrame* marked_result_ = &marked_;
};

}  // namespace vistrace
