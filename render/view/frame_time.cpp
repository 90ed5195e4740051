/*
 * Writes one frame's facts as a JSON object, working out the timestamp text from the seconds.
 */
#include "render/view/frame_time.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

namespace vistrace {

nlohmann::json frame_time(const FrameFacts& facts) {
    // Rounding comes before the split, so 59.9996 s gives 00:01:00.000; a negative time shows as
    // zero.
    const auto milliseconds = static_cast<long long>(std::llround(std::max(facts.seconds, 0.0) * 1000.0));
    char timestamp[96];
    std::snprintf(timestamp, sizeof timestamp, "%02lld:%02lld:%02lld.%03lld", milliseconds / 3600000,
                  milliseconds / 60000 % 60, milliseconds / 1000 % 60, milliseconds % 1000);
    return {{"seconds", facts.seconds},
            {"timestamp", timestamp},
            {"timecode", facts.timecode},
            {"damaged", facts.damaged},
            {"missing_before", facts.missing_before}};
}

}  // namespace vistrace
