#pragma once
// The filter's texts are Shift-JIS (code page 932) bytes, as the host reads
// them; the terminal wants UTF-8.

#include <string>
#include <string_view>

namespace vistrace {

// The text in UTF-8; bytes that do not convert are shown as '?'.
std::string shift_jis_to_utf8(std::string_view text);

}  // namespace vistrace
