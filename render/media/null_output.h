#pragma once
// An output that keeps nothing: for runs that want only the statistics or
// the summary, and for -o /dev/null.

#include "render/media/frame_output.h"

namespace vistrace {

class NullOutput final : public FrameOutput {
public:
    const std::string& name() const override { return name_; }
    bool single_frame() const override { return false; }
    Status write(int32_t, const HostFrame&) override { return Done{}; }
    Status finish() override { return Done{}; }

private:
    std::string name_ = "no output";
};

}  // namespace vistrace
