#pragma once
// Positions and the band are given in the frame's own pixels: checked
// against the first frame the plug-in sees, and --every-line turned into
// the band of every row (or column) of that frame.

#include "emuhost/emulated_host.h"
#include "render/frame_tap.h"
#include "render/setting_options.h"

// Refuses --x, --y or --width beyond a frame of width x height.
Status check_band(const EmulatedHost& host, int32_t width, int32_t height);

class BandGeometry final : public FrameTap {
public:
    BandGeometry(EmulatedHost& host, bool every_line) : host_(host), every_line_(every_line) {}
    Status see(int32_t number, const HostFrame& picture) override;

private:
    EmulatedHost& host_;
    bool every_line_;
    bool checked_ = false;
};
