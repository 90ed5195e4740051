#pragma once
// A message as a terminal should show it: every control character (a file
// name may hold escape sequences, newlines, tabs) written as a C escape
// ("\x1b", "\n"), so no name can move the cursor, recolour the terminal or
// break a message into two lines. Other bytes, UTF-8 included, are kept.

#include <cstdio>
#include <string>
#include <string_view>

namespace vistrace {

inline std::string printable_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            shown.push_back(c);
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        }
    }
    return shown;
}

}  // namespace vistrace
