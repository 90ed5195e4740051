#pragma once
// SMPTE timecodes of frames counted at a stream's nominal rate, with the
// drop-frame counting that 29.97 and 59.94 frames a second call for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vistrace {

class TimecodeClock {
public:
    // Counts at the rate num/den; drop-frame where the rate is an NTSC one
    // (30000/1001 and its multiples). A stream's own start timecode, when
    // given, sets the first frame's timecode and, by its separator (";" or
    // "." drop, ":" not), the counting.
    static std::optional<TimecodeClock> make(int64_t num, int64_t den, std::string_view start = {});

    // The timecode of frame `number` (the first frame is 0).
    std::string text(int64_t number) const;
    // The frame number that timecode `text` names, or nothing when it is not
    // a timecode of this clock ("HH:MM:SS:FF", frames below the rate).
    // Timecodes before the first frame's give negative numbers.
    std::optional<int64_t> number_of(std::string_view text) const;
    bool drop_frame() const { return drop_ != 0; }
    int32_t frames_per_second() const { return base_; }

private:
    TimecodeClock(int32_t base, int32_t drop) : base_(base), drop_(drop) {}
    // Timecode fields as a count of frames since 00:00:00:00, and back.
    std::optional<int64_t> count_of(std::string_view text) const;
    std::string text_of_count(int64_t count) const;

    int32_t base_;       // frames counted in a second
    int32_t drop_;       // frame numbers dropped each minute but the tenth: 0, 2 or 4
    int64_t start_ = 0;  // the first frame's count
};

}  // namespace vistrace
