#pragma once
// Positions and the band are given in the frame's own pixels: checked
// against each frame geometry the plug-in sees, and --every-line turned into
// the band of every row (or column) of it.

#include <string>

#include "emuhost/emulated_host.h"
#include "render/conversion/row_band.h"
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

// "rows 100 to 107 of 576" or "row 100 of 576", "every column (720)": what the plug-in measures in a
// width x height frame with the host's settings as they stand (the band resolved already).
std::string measured_lines(const EmulatedHost& host, int32_t width, int32_t height);

// The rows of each picture that the band's lines take under the host's
// settings as they stand, and `beyond` rows to each side; none (every row)
// where the band is of columns.
WantedRows band_rows(const EmulatedHost& host, int32_t beyond);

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
