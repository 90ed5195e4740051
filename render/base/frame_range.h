#pragma once
// The --frames selection: frame numbers of the material, counted from 0.

#include <cstdint>
#include <optional>
#include <string_view>

#include "render/base/result.h"

namespace vistrace {

struct FrameRange {
    int32_t first = 0;
    std::optional<int32_t> last;  // inclusive; none means to the end of the material
};

// "N" (frame N alone), "A-B" (A to B inclusive) or "A-" (A to the end).
Result<FrameRange> parse_frame_range(std::string_view text);

}  // namespace vistrace
