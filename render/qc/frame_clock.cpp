/*
 * Turns a frame's index into seconds or timecode, with the rate kept as a fraction so that
 * 30000/1001 stays exact. The constructor replaces the default 25:1 only when both halves parse as
 * positive numbers, so the divisions below never meet a zero.
 */
#include "render/qc/frame_clock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vistrace {

FrameClock::FrameClock(const std::string& rate) {
    const size_t colon = rate.find(':');
    if (colon == std::string::npos) return;
    int64_t numerator = 0, denominator = 0;
    const char* text = rate.data();
    const auto [n_end, n_error] = std::from_chars(text, text + colon, numerator);
    const auto [d_end, d_error] = std::from_chars(text + colon + 1, text + rate.size(), denominator);
    if (n_error != std::errc() || d_error != std::errc() || numerator <= 0 || denominator <= 0) return;
    numerator_ = numerator;
    denominator_ = denominator;
}

double FrameClock::seconds(int64_t frame) const {
    return static_cast<double>(frame) * static_cast<double>(denominator_) / static_cast<double>(numerator_);
}

std::string FrameClock::timecode(int64_t frame) const {
    const double rate = static_cast<double>(numerator_) / static_cast<double>(denominator_);
    // The whole number of frames a timecode second counts: 29.97 gives 30. The floor of 1 keeps
    // very slow rates from dividing by zero below.
    const int64_t base = std::max<int64_t>(1, std::llround(rate));
    // 30000/1001 and 60000/1001 drop 2 (4) frame numbers each minute but every tenth.
    const bool drop = denominator_ == 1001 && (numerator_ == 30000 || numerator_ == 60000);
    int64_t number = frame;
    if (drop) {
        const int64_t dropped = base / 15;                         // 2 at 29.97, 4 at 59.94
        const int64_t per_ten_minutes = base * 600 - dropped * 9;  // frames in ten minutes
        const int64_t per_minute = base * 60 - dropped;
        const int64_t tens = frame / per_ten_minutes, rest = frame % per_ten_minutes;
        // The first minute of each ten drops nothing and is longer by `dropped`, hence the
        // subtraction before dividing. At 29.97, frame 1799 stays 1799 (00:00:59;29), while frame
        // 1800 gives (1800 - 2) / 1798 = 1, so number 1802, which reads 00:01:00;02.
        number += dropped * 9 * tens + (rest > dropped ? dropped * ((rest - dropped) / per_minute) : 0);
    }
    const int64_t frames = number % base, total_seconds = number / base;
    char text[96];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%02lld", static_cast<long long>(total_seconds / 3600),
                  static_cast<long long>(total_seconds / 60 % 60), static_cast<long long>(total_seconds % 60),
                  drop ? ';' : ':', static_cast<long long>(frames));
    return text;
}

}  // namespace vistrace
