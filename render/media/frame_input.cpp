/*
 * Gives inputs without timestamps or an index of their own a working default for positions, times
 * and timecodes. All of them follow from the rate text in the traits, and skipping goes one frame
 * at a time through skip(). An input that can do better overrides these methods.
 */
#include "render/media/frame_input.h"

#include <charconv>
#include <cmath>


namespace vistrace {

namespace {

// Without a colon, or when either part does not come out positive, the rate is 25:1, so callers
// may divide by both numbers.
std::pair<int64_t, int64_t> rate_of(const StreamTraits& traits) {
    const std::string& text = traits.frame_rate;
    const size_t colon = text.find(':');
    int64_t num = 0, den = 0;
    if (colon == std::string::npos) return {25, 1};
    std::from_chars(text.data(), text.data() + colon, num);
    std::from_chars(text.data() + colon + 1, text.data() + text.size(), den);
    if (num <= 0 || den <= 0) return {25, 1};
    return {num, den};
}

}  // namespace

double frames_per_second(const StreamTraits& traits) {
    const auto [num, den] = rate_of(traits);
    return static_cast<double>(num) / static_cast<double>(den);
}

Result<int64_t> FrameInput::skip_to(int64_t count, const StopToken& stop) {
    int64_t passed = 0;
    while (passed < count) {
        if (stop.stop_requested()) return Failure{name() + ": stopped"};
        Result<bool> skipped = skip();
        if (!skipped.ok()) return Failure{skipped.error()};
        // The end of the material is no failure: the caller learns from a smaller count.
        if (!skipped.value()) break;
        ++passed;
    }
    return passed;
}

Status FrameInput::seek(int64_t) { return Failure{name() + ": cannot go to a frame out of order"}; }

// At 25:1, 0.04 s gives 1.000001 and so frame 1; a negative time gives frame 0.
int64_t FrameInput::frame_at_seconds(double seconds) const {
    // A hair over, so that a time printed from a frame's own time names that frame.
    return std::max<int64_t>(0, static_cast<int64_t>(std::floor(seconds * frames_per_second(traits()) + 1e-6)));
}

std::optional<TimecodeClock> FrameInput::timecode_clock() const {
    const auto [num, den] = rate_of(traits());
    return TimecodeClock::make(num, den);
}

FrameFacts frame_facts_counted(const FrameInput& input, int64_t number) {
    FrameFacts facts;
    facts.number = number;
    facts.seconds = static_cast<double>(number) / frames_per_second(input.traits());
    if (const std::optional<TimecodeClock> clock = input.timecode_clock()) facts.timecode = clock->text(number);
    return facts;
}

}  // namespace vistrace
