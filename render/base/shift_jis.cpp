/*
 * Converts CP932 bytes to UTF-8 through iconv, chunk by chunk, putting '?' for what cannot be
 * converted instead of failing.
 */
#include "render/base/shift_jis.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace vistrace {

std::string shift_jis_to_utf8(std::string_view text) {
    const iconv_t converter = iconv_open("UTF-8", "CP932");
    // Without a converter the caller gets the original bytes, not UTF-8.
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    std::string result;
    std::vector<char> buffer(4 * text.size() + 4);
    char* in = const_cast<char*>(text.data());  // iconv's signature is not const-correct
    size_t in_left = text.size();
    while (in_left > 0) {
        char* out = buffer.data();
        size_t out_left = buffer.size();
        const size_t converted = iconv(converter, &in, &in_left, &out, &out_left);
        result.append(buffer.data(), static_cast<size_t>(out - buffer.data()));
        // E2BIG only means the buffer is full, so the loop continues; other errors skip one input
        // byte, which guarantees progress.
        if (converted == static_cast<size_t>(-1) && errno != E2BIG) {
            result.push_back('?');
            ++in;
            --in_left;
        }
    }
    iconv_close(converter);
    return result;
}

}  // namespace vistrace
