#include "render/base/frame_range.h"

#include <charconv>
#include <string>

namespace vistrace {

namespace {

std::optional<int32_t> parse_number(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

}  // namespace

Result<FrameRange> parse_frame_range(std::string_view text) {
    const Failure bad{"--frames " + std::string(text) + ": expected N, A-B or A- with frame numbers from 0"};
    const size_t dash = text.find('-');
    const std::optional<int32_t> first = parse_number(text.substr(0, dash));
    if (!first) return bad;
    if (dash == std::string_view::npos) return FrameRange{*first, *first};
    if (dash + 1 == text.size()) return FrameRange{*first, std::nullopt};
    const std::optional<int32_t> last = parse_number(text.substr(dash + 1));
    if (!last) return bad;
    if (*last < *first) return Failure{"--frames " + std::string(text) + ": the last frame comes before the first"};
    return FrameRange{*first, *last};
}

}  // namespace vistrace
