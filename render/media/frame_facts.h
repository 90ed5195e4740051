#pragma once
// What is known of one frame beside its picture: its number in the
// material, when it is shown, its timecode and whether it came through
// whole. It travels with the frame to the statistics and the outputs.

#include <cstdint>
#include <string>

namespace vistrace {

struct FrameFacts {
    int64_t number = 0;
    double seconds = 0;    // presentation time from the material's first frame
    std::string timecode;  // "HH:MM:SS:FF", ";" before the frames where they drop
    bool damaged = false;  // the decoder reported it corrupt or concealed
    int64_t missing_before = 0;  // frames the material lists just before it that did not decode
};

}  // namespace vistrace
