#pragma once
// Time and timecode of a frame, counted from zero at the stream's rate
// (non-drop; drop-frame at 29.97 and 59.94), until the input carries each
// frame's own.

#include <cstdint>
#include <string>

namespace vistrace {

class FrameClock {
public:
    // `rate` is frames per second as "N:D"; an unusable rate counts 25.
    explicit FrameClock(const std::string& rate);
    double seconds(int64_t frame) const;
    // "HH:MM:SS:FF", or "HH:MM:SS;FF" at a drop-frame rate.
    std::string timecode(int64_t frame) const;
    double frame_seconds() const { return static_cast<double>(denominator_) / static_cast<double>(numerator_); }

private:
    int64_t numerator_ = 25, denominator_ = 1;
};

}  // namespace vistrace
