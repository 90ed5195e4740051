#pragma once
// Keeps an output that holds one picture size (a video file, a Y4M stream)
// at the size of its first frame when the material changes size: later
// frames are scaled to fit inside it, their shape kept, the rest black, and
// a notice says so.

#include <cstdint>
#include <string>

#include "emuhost/host_frame.h"

namespace vistrace {

class SizeKeeper {
public:
    explicit SizeKeeper(std::string output) : output_(std::move(output)) {}
    // `picture`, or a fitted copy of it where its size is not the first frame's.
    const HostFrame& keep(int32_t number, const HostFrame& picture);
    // The notice, empty while every frame had the first size.
    const std::string& notice() const { return notice_; }

private:
    std::string output_;
    int32_t width_ = 0, height_ = 0;  // the first frame's
    HostFrame fitted_;
    std::string notice_;
};

// Scales `from` into `into` (nearest samples), its shape kept and centred, the rest black.
void fit_picture(const HostFrame& from, HostFrame& into);

}  // namespace vistrace
