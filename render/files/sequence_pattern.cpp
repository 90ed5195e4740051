/*
 * Splits a numbered file name into prefix, number format and suffix, and converts both ways: path
 * builds the name for a number, number_of recovers the number from a name. number_of accepts just
 * those names that path would produce, so the two agree.
 */
#include "render/files/sequence_pattern.h"

#include <charconv>

namespace vistrace {

Result<SequencePattern> SequencePattern::parse(std::string_view text) {
    const Failure bad{std::string(text) + ": a numbered file name needs exactly one %d (or %04d and the like)"};
    SequencePattern pattern;
    pattern.text_ = std::string(text);
    bool found = false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Text goes to the prefix until the number is found, then to the suffix.
        std::string& part = found ? pattern.suffix_ : pattern.prefix_;
        if (text[i] != '%') {
            part.push_back(text[i]);
            continue;
        }
        // "%%" stands for a plain percent sign: "50%%_%d.png" has the prefix "50%_".
        if (i + 1 < text.size() && text[i + 1] == '%') {
            part.push_back('%');
            ++i;
            continue;
        }
        if (found) return bad;
        size_t j = i + 1;
        if (j < text.size() && text[j] == '0') {
            pattern.zero_pad_ = true;
            ++j;
        }
        // Stopping once the width reaches 100 keeps a long run of digits from overflowing; widths
        // above 20 are refused below.
        while (j < text.size() && text[j] >= '0' && text[j] <= '9' && pattern.width_ < 100) {
            pattern.width_ = pattern.width_ * 10 + (text[j] - '0');
            ++j;
        }
        if (j >= text.size() || text[j] != 'd' || pattern.width_ > 20) return bad;
        found = true;
        // Leaves i on the "d", and the loop's own step moves past it.
        i = j;
    }
    if (!found) return bad;
    return pattern;
}

std::string SequencePattern::path(int64_t number) const {
    std::string digits = std::to_string(number);
    // The width is a minimum: with %04d, 7 becomes "0007" and 12345 stays whole.
    if (static_cast<int32_t>(digits.size()) < width_) {
        digits.insert(0, static_cast<size_t>(width_) - digits.size(), zero_pad_ ? '0' : ' ');
    }
    return prefix_ + digits + suffix_;
}

std::optional<int64_t> SequencePattern::number_of(std::string_view path) const {
    if (path.size() <= prefix_.size() + suffix_.size() || !path.starts_with(prefix_) || !path.ends_with(suffix_)) {
        return std::nullopt;
    }
    const std::string_view digits = path.substr(prefix_.size(), path.size() - prefix_.size() - suffix_.size());
    // Skips the padding of a pattern such as %4d, where 7 is written as three spaces and "7".
    const size_t start = digits.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data() + start, digits.data() + digits.size(), number);
    // Building the name again rejects wrong padding: with %04d, "7" parses as 7, but path gives
    // "0007".
    if (error != std::errc() || end != digits.data() + digits.size() || this->path(number) != path) return std::nullopt;
    return number;
}

std::optional<std::string> SequencePattern::folder() const {
    // A slash after the number puts the number in a folder's name, so no single folder holds the
    // files.
    if (suffix_.find('/') != std::string::npos) return std::nullopt;
    const size_t slash = prefix_.find_last_of('/');
    // The slash is kept, so an entry name can be appended directly: "in/f_%d.png" gives "in/", and
    // "f_%d.png" gives an empty string.
    return slash == std::string::npos ? std::string() : prefix_.substr(0, slash + 1);
}

}  // namespace vistrace
