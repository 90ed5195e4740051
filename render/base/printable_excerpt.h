#pragma once
// Input text quoted in an error message: its first `length` bytes, every
// byte outside printable ASCII shown as '.', so a message stays one readable
// line whatever the input holds.

#include <cstddef>
#include <string>
#include <string_view>

namespace vistrace {

inline std::string printable_excerpt(std::string_view text, size_t length) {
    std::string shown;
    for (const char c : text.substr(0, length)) shown.push_back(c >= 0x20 && c < 0x7f ? c : '.');
    return shown;
}

}  // namespace vistrace
