#pragma once
// Each monitor next to the picture it was drawn from, with the measured lines
// marked on the picture by the plug-in's own position display: the picture
// on the left and the monitor on its right, both at the picture's height; in
// the vertical layouts (measured columns) the monitor goes below the picture.

#include "emuhost/emulated_host.h"
#include "render/media/frame_output.h"

namespace vistrace {

// `picture` and `monitor` have the same size; `composed` is given twice the
// width (or, with `below`, twice the height).
void compose_side_by_side(const HostFrame& picture, const HostFrame& monitor, bool below, HostFrame& composed);

// Wraps the real output. It sees each frame before that frame's monitor is
// drawn and runs the position display through `host`, the host that draws
// the monitors, with only the position display checkbox switched on for
// that call.
class SideBySideOutput final : public FrameOutput {
public:
    SideBySideOutput(FrameOutput& output, EmulatedHost& host) : output_(output), host_(host) {}

    const std::string& name() const override { return output_.name(); }
    bool single_frame() const override { return output_.single_frame(); }
    Status see(int32_t number, const HostFrame& picture) override;
    Status write(int32_t number, const HostFrame& monitor) override;
    Status finish() override { return output_.finish(); }

private:
    FrameOutput& output_;
    EmulatedHost& host_;
    HostFrame marked_, spare_, composed_;
    const HostFrame* marked_result_ = nullptr;
};

}  // namespace vistrace
