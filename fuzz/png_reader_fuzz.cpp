// Fuzzes the PNG input: decoding any bytes as a PNG and converting the
// picture into a host frame.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/reader_checks.h"
#include "render/base/fit_frame.h"
#include "render/base/frame_limits.h"
#include "render/media/frame_input.h"
#include "render/media/png/png_input.h"
#include "render/media/png/png_reader.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

uint32_t read_be32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

void write_be32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Sets the CRC of every whole chunk after the 8-byte signature, up to the
// first chunk whose length runs past the end.
void fix_chunk_crcs(uint8_t* data, size_t size) {
    size_t at = 8;
    while (at + 12 <= size) {
        const uint32_t length = read_be32(data + at);
        if (length > size - at - 12) break;
        const auto crc = static_cast<uint32_t>(crc32(0, data + at + 4, length + 4));
        write_be32(data + at + 8 + length, crc);
        at += size_t{12} + length;
    }
}

}  // namespace

// Mutates as libFuzzer does, then mends the chunk CRCs, so that a mutated
// chunk reaches the decoder instead of stopping at its checksum.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int /*seed*/) {
    size = LLVMFuzzerMutate(data, size, max_size);
    fix_chunk_crcs(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Result<Rgb16Image> decoded = decode_png(data, size);
    if (!decoded.ok()) {
        check_message(decoded.error(), "");
        return 0;
    }
    const Rgb16Image& image = decoded.value();
    if (image.width < 1 || image.width > MAX_FRAME_WIDTH || image.height < 1 || image.height > MAX_FRAME_HEIGHT) {
        reader_fault("image size outside the limits", std::to_string(image.width) + "x" + std::to_string(image.height));
    }
    if (image.rgba.size() != size_t{4} * static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
        reader_fault("samples do not match the image size", "");
    }
    HostFrame frame;
    fit_frame(frame, image.width, image.height);
    rgb16_image_to_host(image, frame);
    check_margins(frame);
    return 0;
}
