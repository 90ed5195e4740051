/*
 * Computes hexadecimal fingerprints of files and texts with XXH3, and a cheaper stamp from a
 * file's metadata. Both digests are put in xxHash's canonical byte order before hex prints them,
 * so machines of different endianness produce the same digits.
 */
#include "render/batch/content_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace vistrace {

namespace {

// Two digits per byte, high half first: 0x3f gives 3 and 15, so "3f".
std::string hex(const unsigned char* bytes, size_t count) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 15];
    }
    return text;
}

}  // namespace

// Reads in blocks of 1 MiB, so memory use does not grow with the file. An empty file has a digest
// like any other.
Result<std::string> content_digest(const std::string& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return Failure{path + ": cannot open: " + std::strerror(errno)};
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), XXH3_freeState);
    XXH3_128bits_reset(state.get());
    std::vector<char> buffer(size_t{1} << 20);
    for (;;) {
        const ssize_t got = ::read(file, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            // Kept before close, which may change errno.
            const std::string reason = std::strerror(errno);
            ::close(file);
            return Failure{path + ": cannot read: " + reason};
        }
        XXH3_128bits_update(state.get(), buffer.data(), static_cast<size_t>(got));
    }
    ::close(file);
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state.get()));
    return hex(canonical.digest, sizeof canonical.digest);
}

std::string text_digest(const std::string& text) {
    XXH64_canonical_t canonical;
    XXH64_canonicalFromHash(&canonical, XXH3_64bits(text.data(), text.size()));
    return hex(canonical.digest, sizeof canonical.digest);
}

// Follows symbolic links. Seconds are widened before the multiplication, so 1.5 s becomes
// 1500000000 ns without overflowing a narrower time type.
FileStamp file_stamp(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return {};
    return {static_cast<int64_t>(status.st_size),
            static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

}  // namespace vistrace
