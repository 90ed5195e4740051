#pragma once
// Positions and the band are given in the frame's own pixels: checked
// against each frame geometry the plug-in sees, and --every-line turned into
// the band of every row (or column) of it.

#include "emuhost/emulated_host.h"
#include "render/pipeline/frame_tap.h"

namespace vistrace {

// Which of the band's settings the command line set; the others keep the
// filter table's defaults, which the plug-in fits into any frame.
struct BandGiven {
    bool x = false, y = false, width = false;
};

// Refuses --x, --y or --width, where given, beyond a frame of width x height.
Status check_band(const EmulatedHost& host, const BandGiven& given, int32_t width, int32_t height);

// Sets the band of every line into `host` for a width x height frame, or
// checks the given band against it.
Status resolve_band(EmulatedHost& host, const BandGiven& given, bool every_line, int32_t width, int32_t height);

// Resolves the band whenever the frame's geometry changes.
class BandGeometry final : public FrameTap {
public:
    BandGeometry(EmulatedHost& host, const BandGiven& given, bool every_line)
        : host_(host), given_(given), every_line_(every_line) {}
    Status see(const FrameFacts& facts, const HostFrame& picture) override;

private:
    EmulatedHost& host_;
    BandGiven given_;
    bool every_line_;
    int32_t width_ = 0, height_ = 0;  // of the frame resolved for, 0 before the first
};

}  // namespace vistrace
