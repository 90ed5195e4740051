#pragma once
// Where rendered frames go, one call per frame, in order.

#include <cstdint>
#include <string>

#include "emuhost/host_frame.h"
#include "render/result.h"

class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    // Names the output in messages.
    virtual const std::string& name() const = 0;
    // True when the output holds a single frame (one PNG file).
    virtual bool single_frame() const = 0;
    // Writes the rendered frame `number` (its number in the material).
    virtual Status write(int32_t number, const HostFrame& picture) = 0;
    // Completes the output's data after the last frame (and reports what
    // could not be written). The run's OutputSet then commits every output
    // together; until then no output file has its name.
    virtual Status finish() = 0;
};
