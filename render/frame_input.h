#pragma once
// A source of pictures in the host format, read in order from the first frame
// of the material.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emuhost/host_frame.h"
#include "render/result.h"
#include "render/yc_encoding.h"

using namespace vistrace;

// What a Y4M output carries over from its input.
struct StreamTraits {
    YcEncoding encoding;  // how the input's codes map onto the host; the output maps back
    std::string frame_rate = "25:1";
    std::string aspect = "1:1";
    char interlace = 'p';
};

class FrameInput {
public:
    virtual ~FrameInput() = default;
    // Names the input in messages.
    virtual const std::string& name() const = 0;
    virtual const StreamTraits& traits() const = 0;
    // Frames in the material, where known before they are read.
    virtual std::optional<int64_t> frame_count() const = 0;
    // Reads the next frame into `frame`, which is given the input's size.
    // False at the end of the material.
    virtual Result<bool> read(HostFrame& frame) = 0;
    // Passes over the next frame without converting it. False at the end.
    virtual Result<bool> skip() = 0;
    // Something odd that reading passed over (whitespace after the last
    // frame), for a warning at the end of the run; empty when nothing was.
    virtual std::string warning() const { return {}; }
    // The files the input reads, which no output may replace (standard input
    // and built-in patterns have none).
    virtual std::vector<std::string> files() const { return {}; }
};

// Gives `frame` a picture of width x height, keeping its buffer when it already has that size.
inline void fit_frame(HostFrame& frame, int32_t width, int32_t height) {
    if (frame.width() != width || frame.height() != height) frame = HostFrame::with_margin(width, height);
}
