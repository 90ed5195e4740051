#pragma once
// Where a frame lies in time, for the timeline, from the frame's own facts
// (the input's time stamps and time codes, as --stats writes them).

#include <nlohmann/json.hpp>

#include "render/media/frame_facts.h"

namespace vistrace {

// {"seconds": 1.04, "timestamp": "00:00:01.040", "timecode": "00:00:01:01", "damaged": false, "missing_before": 0}
nlohmann::json frame_time(const FrameFacts& facts);

}  // namespace vistrace
