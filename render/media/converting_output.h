#pragma once
// An output that converts a frame apart from writing it (make_converter and
// write_converted), so that the pipeline can convert on other threads; on
// its own, write() converts with a converter of its own and writes.

#include <memory>

#include "render/media/frame_output.h"

namespace vistrace {

class ConvertingOutput : public FrameOutput {
public:
    Status write(int32_t number, const HostFrame& picture) final {
        if (!converter_) converter_ = make_converter();
        Result<std::unique_ptr<ConvertedFrame>> converted = converter_->convert(picture, std::move(spare_));
        if (!converted.ok()) return Failure{converted.error()};
        const Status written = write_converted(number, *converted.value());
        spare_ = std::move(converted.value());  // its buffers serve the next frame
        return written;
    }

private:
    std::unique_ptr<OutputConverter> converter_;
    std::unique_ptr<ConvertedFrame> spare_;
};

}  // namespace vistrace
