/*
 * Compares the tail of a path with an extension byte by byte, ignoring case.
 */
#include "render/base/file_extension.h"

#include <cctype>
#include <cstddef>

namespace vistrace {

bool has_extension(std::string_view path, std::string_view extension) {
    // Refuses equal lengths too, so ".y4m" alone has no extension.
    if (path.size() <= extension.size()) return false;
    const std::string_view end = path.substr(path.size() - extension.size());
    for (size_t i = 0; i < end.size(); ++i) {
        // tolower needs a non-negative value, hence the unsigned char casts.
        if (std::tolower(static_cast<unsigned char>(end[i])) != std::tolower(static_cast<unsigned char>(extension[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace vistrace
