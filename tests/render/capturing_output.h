#pragma once
// An output that keeps every frame written to it, with its number, for tests
// that look at what a run wrote.

#include <string>
#include <vector>

#include "render/media/frame_output.h"

namespace vistrace {

class CapturingOutput final : public FrameOutput {
public:
    // `single` makes it an output of one frame, as one PNG file is.
    explicit CapturingOutput(bool single = false) : single_(single) {}
    const std::string& name() const override { return name_; }
    bool single_frame() const override { return single_; }
    Status write(int32_t number, const HostFrame& picture) override {
        numbers.push_back(number);
        frames.push_back(picture);
        return Done{};
    }
    Status finish() override { return Done{}; }
    std::vector<int32_t> numbers;
    std::vector<HostFrame> frames;

private:
    std::string name_ = "out.png";
    bool single_;
};

}  // namespace vistrace
