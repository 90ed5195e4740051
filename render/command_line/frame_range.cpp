/*
 * Handles --frames in two steps. parse_frame_range reads the text into positions without needing
 * the input, and resolve_frame_range later turns them into frame numbers through the input's
 * timing. The selection carries the original text along so that late errors can still quote it.
 */
#include "render/command_line/frame_range.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "render/input/frame_input.h"

namespace vistrace {

namespace {

// The form decides the kind: eleven characters with colons at 2 and 5 make a timecode, a trailing
// 's' a time, anything else a frame number. The timecode's remaining characters are not checked
// here; number_of leaves that to the input's clock.
std::optional<FramePosition> parse_position(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text.size() == 11 && text[2] == ':' && text[5] == ':') return Timecode{std::string(text)};
    if (text.back() == 's') {
        double value = 0;
        const std::string_view number = text.substr(0, text.size() - 1);
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // from_chars also reads "nan" and "inf". The negated comparison refuses NaN along with
        // negative times, and isfinite refuses infinity.
        if (number.empty() || error != std::errc() || end != number.data() + number.size() || !(value >= 0) ||
            !std::isfinite(value)) {
            return std::nullopt;
        }
        return Seconds{value};
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

Result<int32_t> number_of(const FramePosition& position, const FrameInput& input, const std::string& text) {
    if (const int32_t* number = std::get_if<int32_t>(&position)) return *number;
    int64_t number = 0;
    if (const Seconds* seconds = std::get_if<Seconds>(&position)) {
        number = input.frame_at_seconds(seconds->value);
    } else {
        const std::string& timecode = std::get<Timecode>(position).text;
        const std::optional<TimecodeClock> clock = input.timecode_clock();
        // An input without a clock and a text the clock cannot place both end as nullopt; the
        // message explains the expected form only when there is a clock.
        const std::optional<int64_t> found = clock ? clock->number_of(timecode) : std::nullopt;
        if (!found) {
            return Failure{"--frames " + text + ": " + timecode + " is no timecode of " + input.name() +
                           (clock ? " (HH:MM:SS:FF at " + std::to_string(clock->frames_per_second()) +
                                        " frames a second" + (clock->drop_frame() ? ", drop-frame)" : ")")
                                  : "")};
        }
        // A negative number is a readable timecode that lies before the material starts, so the
        // message names the first frame's timecode instead.
        if (*found < 0) {
            return Failure{"--frames " + text + ": " + timecode + " comes before the first frame of " + input.name() +
                           ", " + clock->text(0)};
        }
        number = *found;
    }
    // Must come before the cast, which would otherwise change a number beyond 32 bits.
    if (number > std::numeric_limits<int32_t>::max()) return Failure{"--frames " + text + ": too far into the material"};
    return static_cast<int32_t>(number);
}

}  // namespace

Result<FrameSelection> parse_frame_range(std::string_view text) {
    const Failure bad{"--frames " + std::string(text) +
                      ": expected P, A-B or A- where each is a frame number from 0, a time such as 12.5s or a "
                      "timecode such as 00:01:02:03"};
    FrameSelection selection;
    selection.text = std::string(text);
    // Without a dash, substr takes the whole text. The split is at the first dash, so "1-2-3"
    // leaves "2-3" as the last position, which is refused.
    const size_t dash = text.find('-');
    const std::optional<FramePosition> first = parse_position(text.substr(0, dash));
    if (!first) return bad;
    selection.first = *first;
    if (dash == std::string_view::npos) {
        selection.single = true;
        return selection;
    }
    // "10-" ends here with `last` empty, which means an open end.
    if (dash + 1 == text.size()) return selection;
    const std::optional<FramePosition> last = parse_position(text.substr(dash + 1));
    if (!last) return bad;
    selection.last = *last;
    // Two plain numbers can be compared at once. A mixed range such as "2s-40" has to wait for
    // resolve_frame_range.
    const int32_t* a = std::get_if<int32_t>(&*first);
    const int32_t* b = std::get_if<int32_t>(&*last);
    if (a != nullptr && b != nullptr && *b < *a) {
        return Failure{"--frames " + std::string(text) + ": the last frame comes before the first"};
    }
    return selection;
}

Result<FrameRange> resolve_frame_range(const FrameSelection& selection, const FrameInput& input) {
    Result<int32_t> first = number_of(selection.first, input, selection.text);
    if (!first.ok()) return Failure{first.error()};
    // A single position becomes a range whose first and last frames are equal.
    if (selection.single) return FrameRange{first.value(), first.value()};
    if (!selection.last) return FrameRange{first.value(), std::nullopt};
    Result<int32_t> last = number_of(*selection.last, input, selection.text);
    if (!last.ok()) return Failure{last.error()};
    if (last.value() < first.value()) {
        return Failure{"--frames " + selection.text + ": the last frame (" + std::to_string(last.value()) +
                       ") comes before the first (" + std::to_string(first.value()) + ")"};
    }
    return FrameRange{first.value(), last.value()};
}

}  // namespace vistrace
