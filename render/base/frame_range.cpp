/*
 * Splits the text at its first dash and parses each side on its own into a frame number, seconds
 * or a timecode. An unparsable side yields one shared failure message, and no position is resolved
 * against the material here.
 */
#include "render/base/frame_range.h"

#include <charconv>
#include <cmath>
#include <string>


namespace vistrace {

namespace {

std::optional<FramePosition> parse_position(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Tested before the other forms and by shape alone: "00:01:02:03" has 11 characters with
    // colons at 2 and 5, and is kept as text.
    if (text.size() == 11 && text[2] == ':' && text[5] == ':') return Timecode{std::string(text)};
    if (text.back() == 's') {
        double value = 0;
        const std::string_view number = text.substr(0, text.size() - 1);
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // from_chars also reads "nan" and "inf"; the negated comparison rejects NaN, and isfinite
        // rejects infinity.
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

}  // namespace

Result<FrameSelection> parse_frame_range(std::string_view text) {
    const Failure bad{"--frames " + std::string(text) +
                      ": expected P, A-B or A- where each is a frame number from 0, a time such as 12.5s or a "
                      "timecode such as 00:01:02:03"};
    FrameSelection selection;
    selection.text = std::string(text);
    // "10-20" gives "10" and "20"; "-5" leaves an empty first position, which is refused.
    const size_t dash = text.find('-');
    const std::optional<FramePosition> first = parse_position(text.substr(0, dash));
    if (!first) return bad;
    selection.first = *first;
    if (dash == std::string_view::npos) {
        selection.single = true;
        return selection;
    }
    // A trailing dash, as in "10-", leaves last unset, meaning to the end.
    if (dash + 1 == text.size()) return selection;
    const std::optional<FramePosition> last = parse_position(text.substr(dash + 1));
    if (!last) return bad;
    selection.last = *last;
    // Only two plain frame numbers can be ordered here: "20-10" is refused, "5-5" passes, and
    // mixed kinds go through unchecked.
    const int32_t* a = std::get_if<int32_t>(&*first);
    const int32_t* b = std::get_if<int32_t>(&*last);
    if (a != nullptr && b != nullptr && *b < *a) {
        return Failure{"--frames " + std::string(text) + ": the last frame comes before the first"};
    }
    return selection;
}

}  // namespace vistrace
