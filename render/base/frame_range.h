#pragma once
// The --frames selection: frame numbers of the material, counted from 0,
// times in seconds from the first frame ("12.5s") or timecodes
// ("00:01:02:03"), which the input turns into frame numbers
// (media/frame_selection.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "render/base/result.h"

namespace vistrace {

struct FrameRange {
    int32_t first = 0;
    std::optional<int32_t> last;  // inclusive; none means to the end of the material
};

struct Seconds {
    double value = 0;
};
struct Timecode {
    std::string text;
};
using FramePosition = std::variant<int32_t, Seconds, Timecode>;

// --frames as given: "P" (that frame alone), "A-B" (A to B inclusive) or
// "A-" (A to the end), each a frame number, a time or a timecode.
struct FrameSelection {
    FramePosition first = int32_t{0};
    std::optional<FramePosition> last;  // none: to the end
    bool single = false;                // "P": first alone
    std::string text;                   // for messages
};

Result<FrameSelection> parse_frame_range(std::string_view text);

}  // namespace vistrace
