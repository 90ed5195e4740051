#pragma once
// A numbered file name in printf style, such as "frames/%04d.png": one %d
// conversion with an optional 0 flag and width; "%%" stands for '%'.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "render/base/result.h"

namespace vistrace {

class SequencePattern {
public:
    // Any '%' makes a path a pattern.
    static bool is_pattern(std::string_view path) { return path.find('%') != std::string_view::npos; }
    static Result<SequencePattern> parse(std::string_view text);

    std::string path(int64_t number) const;
    // The number whose path() is `path`, if there is one.
    std::optional<int64_t> number_of(std::string_view path) const;
    const std::string& text() const { return text_; }
    // The folder every file lies in ("" for the current folder, else ending
    // in '/'); none when the number is part of a folder's name.
    std::optional<std::string> folder() const;

private:
    std::string text_;
    std::string prefix_, suffix_;
    int32_t width_ = 0;
    bool zero_pad_ = false;
};

}  // namespace vistrace
