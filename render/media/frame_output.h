#pragma once
// Where rendered frames go, one call per frame, in order.

#include <cstdint>
#include <memory>
#include <string>

#include "emuhost/host_frame.h"
#include "render/base/result.h"

namespace vistrace {

// A rendered frame converted for an output, not yet written.
class ConvertedFrame {
public:
    virtual ~ConvertedFrame() = default;
};

// Converts host frames for one output; each thread has its own.
class OutputConverter {
public:
    virtual ~OutputConverter() = default;
    // `spare`, when given, is a frame this output converted and wrote before,
    // whose buffers may be used again.
    virtual Result<std::unique_ptr<ConvertedFrame>> convert(const HostFrame& picture,
                                                            std::unique_ptr<ConvertedFrame> spare) = 0;
};

class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    // Names the output in messages.
    virtual const std::string& name() const = 0;
    // True when the output holds a single frame (one PNG file).
    virtual bool single_frame() const = 0;
    // True when every frame must have one size (a video file, a Y4M stream).
    virtual bool one_size() const { return false; }
    // Something the output did to the frames that the user should know
    // (fitted a change of size), for a notice once it is finished.
    virtual std::string notice() const { return {}; }
    // Writes the rendered frame `number` (its number in the material).
    virtual Status write(int32_t number, const HostFrame& picture) = 0;
    // The same, for a caller that has no further use for the picture: the
    // output may take its buffer, leaving one of the same size or none.
    virtual Status write_taking(int32_t number, HostFrame& picture) { return write(number, picture); }
    // Outputs that convert a frame apart from writing it, so that conversions
    // run on other threads: make_converter() gives a converter for one more
    // thread (null for outputs that do not), and write_converted() writes
    // what one made, in the order of the frames.
    virtual std::unique_ptr<OutputConverter> make_converter() const { return nullptr; }
    virtual Status write_converted(int32_t, ConvertedFrame&) { return Failure{name() + ": converts as it writes"}; }
    // Completes the output's data after the last frame (and reports what
    // could not be written). The run's OutputSet then commits every output
    // together; until then no output file has its name.
    virtual Status finish() = 0;
};

}  // namespace vistrace
