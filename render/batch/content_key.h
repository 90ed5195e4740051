#pragma once
// Fingerprints that tell whether a file's result is still good: the file's
// content (XXH3, 128 bits, over every byte) and the job it was checked with.

#include <cstdint>
#include <string>

#include "render/base/result.h"

namespace vistrace {

// 32 hexadecimal digits of the content of `path`.
Result<std::string> content_digest(const std::string& path);
// 16 hexadecimal digits of `text`.
std::string text_digest(const std::string& text);

// What a file looks like on disk, to tell cheaply that it is unchanged.
struct FileStamp {
    int64_t size = -1;
    int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
// Size -1 when the file cannot be looked at.
FileStamp file_stamp(const std::string& path);

}  // namespace vistrace
