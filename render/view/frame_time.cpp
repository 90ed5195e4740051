#include "render/view/frame_time.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

namespace vistrace {

nlohmann::json frame_time(int64_t number, const std::string& rate) {
    long long numerator = 25, denominator = 1;
    if (std::sscanf(rate.c_str(), "%lld:%lld", &numerator, &denominator) != 2 || numerator <= 0 || denominator <= 0) {
        numerator = 25;
        denominator = 1;
    }
    const double seconds = static_cast<double>(number) * static_cast<double>(denominator) / static_cast<double>(numerator);
    const auto milliseconds = static_cast<long long>(std::llround(seconds * 1000.0));
    char timestamp[96];
    std::snprintf(timestamp, sizeof timestamp, "%02lld:%02lld:%02lld.%03lld", milliseconds / 3600000,
                  milliseconds / 60000 % 60, milliseconds / 1000 % 60, milliseconds % 1000);
    const long long base = std::max(1LL, std::llround(static_cast<double>(numerator) / static_cast<double>(denominator)));
    const long long frames = number;
    char timecode[96];
    std::snprintf(timecode, sizeof timecode, "%02lld:%02lld:%02lld:%02lld", frames / (base * 3600),
                  frames / (base * 60) % 60, frames / base % 60, frames % base);
    return {{"seconds", seconds}, {"timestamp", timestamp}, {"timecode", timecode}, {"timebase", base}};
}

}  // namespace vistrace
