#pragma once
// The picture with its measured lines marked, as the plug-in's position
// display marks them: a stage of the session that runs the plug-in on a copy
// of each frame, with only the position display checkbox switched on for
// that call, before the frame's monitor is drawn. Each plug-in instance has
// its own stage; the marked picture of the frame being written is the one
// delivered last.
//
// The plug-in inverts every line of the band, so a wide band (every line of
// the frame, for one) would turn the whole picture into its negative. Bands
// wider than MAX_INVERTED_LINES are therefore marked at their edges only:
// the plug-in's position display is run for the band's first line and for its
// last, and the picture between them is left as it is. This is the
// renderer's composition; the plug-in's own position display is unchanged.

#include "emuhost/emulated_host.h"
#include "render/pipeline/frame_tap.h"

namespace vistrace {

// The widest band that is marked whole.
inline constexpr int32_t MAX_INVERTED_LINES = 16;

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
    // Runs the plug-in's position display on the picture marked so far.
    void mark(int32_t number);

    EmulatedHost& host_;
    const HostFrame** delivered_;
    HostFrame marked_, spare_;
    const HostFrame* marked_result_ = &marked_;
};

}  // namespace vistrace
