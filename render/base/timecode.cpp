/*
 * Converts between frame numbers and SMPTE timecodes by way of a count of frames since
 * 00:00:00:00. The factory settles the counting from the rate, lets a start timecode override it,
 * and keeps that timecode's count as an offset, which is added when writing text and subtracted
 * when reading it.
 */
#include "render/base/timecode.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vistrace {

namespace {

constexpr int64_t DAY_SECONDS = 24 * 3600;

std::optional<int32_t> two_digits(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both characters must be consumed, so "1x" is refused although it starts with a number.
    if (text.size() != 2 || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<TimecodeClock> TimecodeClock::make(int64_t num, int64_t den, std::string_view start) {
    if (num <= 0 || den <= 0) return std::nullopt;
    const double rate = static_cast<double>(num) / static_cast<double>(den);
    const auto base = static_cast<int32_t>(std::lround(rate));
    if (base < 1 || base > 1000) return std::nullopt;
    // 30000/1001 drops two frame numbers a minute, 60000/1001 four.
    const bool ntsc = base % 30 == 0 && std::fabs(rate - base * 1000.0 / 1001.0) < 1e-3;
    // The division by 15 gives 2 dropped numbers for a base of 30 and 4 for 60.
    TimecodeClock clock(base, ntsc ? base / 15 : 0);
    if (start.size() == 11) {
        const char separator = start[8];
        if (separator == ':') clock.drop_ = 0;
        if ((separator == ';' || separator == '.' || separator == ',') && base % 30 == 0) clock.drop_ = base / 15;
        // Must follow the choice of drop_, which count_of uses both to validate and to count. A
        // start that is no timecode of this clock leaves the first frame at count 0.
        if (const std::optional<int64_t> count = clock.count_of(start)) clock.start_ = *count;
    }
    return clock;
}

std::optional<int64_t> TimecodeClock::count_of(std::string_view text) const {
    if (text.size() != 11 || text[2] != ':' || text[5] != ':') return std::nullopt;
    const char separator = text[8];
    if (separator != ':' && separator != ';' && separator != '.' && separator != ',') return std::nullopt;
    const std::optional<int32_t> hours = two_digits(text.substr(0, 2)), minutes = two_digits(text.substr(3, 2)),
                                 seconds = two_digits(text.substr(6, 2)), frames = two_digits(text.substr(9, 2));
    if (!hours || !minutes || !seconds || !frames || *hours > 23 || *minutes > 59 || *seconds > 59 ||
        *frames >= base_) {
        return std::nullopt;
    }
    const int64_t all_minutes = int64_t{*hours} * 60 + *minutes;
    // Drop-frame counting has no frames 0 and 1 (0 to 3) at the start of a minute but every tenth.
    if (drop_ != 0 && *seconds == 0 && *frames < drop_ && all_minutes % 10 != 0) return std::nullopt;
    int64_t count = (all_minutes * 60 + *seconds) * base_ + *frames;
    // At base 30 with 2 dropped, 00:01:00;02 is 60 * 30 + 2 = 1802, less 2 for the one minute
    // begun, so 1800.
    if (drop_ != 0) count -= int64_t{drop_} * (all_minutes - all_minutes / 10);
    return count;
}

std::string TimecodeClock::text_of_count(int64_t count) const {
    if (drop_ != 0) {
        const int64_t per_ten_minutes = int64_t{base_} * 600 - int64_t{drop_} * 9;
        const int64_t per_minute = int64_t{base_} * 60 - drop_;
        const int64_t day = per_ten_minutes * 6 * 24;
        // The second modulo brings a negative count into the day: -1 becomes the day's last frame.
        count = ((count % day) + day) % day;
        const int64_t tens = count / per_ten_minutes, rest = count % per_ten_minutes;
        // Puts the dropped numbers back so that plain division works below. Count 1800 at base 30:
        // (1800 - 2) / 1798 = 1, so 2 is added and 1802 reads 00:01:00;02. Count 1799 gives 0 and
        // stays 00:00:59;29, as the first minute of each ten is longer by the undropped numbers.
        count += int64_t{drop_} * 9 * tens + (rest > drop_ ? int64_t{drop_} * ((rest - drop_) / per_minute) : 0);
    } else {
        const int64_t day = DAY_SECONDS * base_;
        count = ((count % day) + day) % day;
    }
    const int64_t frames = count % base_, all_seconds = count / base_;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%02lld", static_cast<long long>(all_seconds / 3600 % 24),
                  static_cast<long long>(all_seconds / 60 % 60), static_cast<long long>(all_seconds % 60),
                  drop_ != 0 ? ';' : ':', static_cast<long long>(frames));
    return text;
}

std::string TimecodeClock::text(int64_t number) const { return text_of_count(start_ + number); }

std::optional<int64_t> TimecodeClock::number_of(std::string_view text) const {
    const std::optional<int64_t> count = count_of(text);
    if (!count) return std::nullopt;
    return *count - start_;
}

}  // namespace vistrace
