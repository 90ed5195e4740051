#pragma once
// Where a frame number lies in time, for the timeline: its time stamp from
// the start of the material and its time code (non-drop, counted at the
// whole number of frames per second nearest the rate).

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace vistrace {

// {"seconds": 1.04, "timestamp": "00:00:01.040", "timecode": "00:00:01:01", "timebase": 25}
// for frame `number` at `rate` ("25:1", "30000:1001").
nlohmann::json frame_time(int64_t number, const std::string& rate);

}  // namespace vistrace
