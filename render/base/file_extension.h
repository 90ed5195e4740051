#pragma once
// A file's format told by the end of its name.

#include <string_view>

namespace vistrace {

// True when `path` ends in `extension` (".y4m"), in any case, after at least one other character.
bool has_extension(std::string_view path, std::string_view extension);

}  // namespace vistrace
