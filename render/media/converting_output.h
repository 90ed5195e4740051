#pragma once
// An output that converts a frame apart from writing it (make_converter and
// write_converted), so that the pipeline can convert on other threads; on
// its own, write() converts with a converter of its own and writes.

#include <memory>
#include <optional>

#include "render/media/frame_output.h"
#include "render/media/size_keeper.h"

namespace vistrace {

class ConvertingOutput : public FrameOutput {
public:
    // Such outputs hold one size; a later size is fitted into the first.
    bool one_size() const final { return true; }
    std::string notice() const override { return sizes_ ? sizes_->notice() : std::string(); }
    Status write(int32_t number, const HostFrame& picture) final {
        if (!converter_) converter_ = make_converter();
        if (!sizes_) sizes_.emplace(name());
        Result<std::unique_ptr<ConvertedFrame>> converted =
            converter_->convert(sizes_->keep(number, picture), std::move(spare_));
        if (!converted.ok()) return Failure{converted.error()};
        const Status written = write_converted(number, *converted.value());
        spare_ = std::move(converted.value());  // its buffers serve the next frame
        return written;
    }

private:
    std::unique_ptr<OutputConverter> converter_;
    std::unique_ptr<ConvertedFrame> spare_;
    std::optional<SizeKeeper> sizes_;
};

}  // namespace vistrace
