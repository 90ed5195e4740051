#pragma once
// A built-in test pattern as material of a given number of identical frames.

#include "render/media/frame_input.h"
#include "render/media/pattern/test_patterns.h"

namespace vistrace {

class PatternInput final : public FrameInput {
public:
    // A pattern made in the host's levels.
    PatternInput(TestPattern pattern, int32_t width, int32_t height, int64_t length);
    // Any pattern; a coded one is read with `reading` as a tagged stream would be.
    static Result<std::unique_ptr<PatternInput>> open(TestPattern pattern, int32_t width, int32_t height,
                                                      int64_t length, const ColourReading& reading);

    const std::string& name() const override { return name_; }
    const StreamTraits& traits() const override { return traits_; }
    std::optional<int64_t> frame_count() const override { return length_; }
    Result<bool> read(HostFrame& frame) override;
    Result<bool> skip() override;
    Status seek(int64_t number) override;

private:
    std::string name_;
    StreamTraits traits_;
    HostFrame picture_;
    int64_t length_;
    int64_t next_ = 0;
};

}  // namespace vistrace
