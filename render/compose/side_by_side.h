#pragma once
// Each monitor next to the picture it was drawn from, with the measured lines
// marked on the picture by the plug-in's own position display: the picture
// on the left and the monitor on its right, both at the picture's height; in
// the vertical layouts (measured columns) the monitor goes below the picture.

#include <functional>

#include "emuhost/host_frame.h"
#include "render/media/frame_output.h"

namespace vistrace {

// `monitor` is at least the size of `picture`; `composed` is given room for
// both side by side (or, with `below`, one above the other).
void compose_side_by_side(const HostFrame& picture, const HostFrame& monitor, bool below, HostFrame& composed);

// Wraps the real output: each monitor written goes beside what `marked`
// gives, the picture of the same frame with its lines marked (the session's
// position stage makes it before the monitor is drawn).
class SideBySideOutput final : public FrameOutput {
public:
    // `below` for the vertical layouts.
    SideBySideOutput(FrameOutput& output, std::function<const HostFrame&()> marked, bool below)
        : output_(output), marked_(std::move(marked)), below_(below) {}

    const std::string& name() const override { return output_.name(); }
    bool single_frame() const override { return output_.single_frame(); }
    bool one_size() const override { return output_.one_size(); }
    std::string notice() const override { return output_.notice(); }
    Status write(int32_t number, const HostFrame& monitor) override;
    Status finish() override { return output_.finish(); }

private:
    FrameOutput& output_;
    std::function<const HostFrame&()> marked_;
    bool below_;
    HostFrame composed_;
};

}  // namespace vistrace
