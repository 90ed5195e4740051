#pragma once
// Decodes PNG images of any kind libspng knows (grey, grey with alpha, RGB,
// RGBA, palette; 1 to 16 bits) into 16-bit RGB. Alpha is dropped. Images
// beyond the renderer's size limit, or larger than the compressed data the
// file holds could ever give, are refused before their pixels are
// allocated. A wrong CRC or zlib checksum is an error, and every failure
// comes back as a message. Of an animated PNG, the default image is read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/base/result.h"

namespace vistrace {

struct Rgb16Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint16_t> rgba;  // four 16-bit samples per pixel, row by row; alpha is not read
    bool animated = false;       // the file has further frames (APNG), which are not read
};

// Decodes a whole PNG file held in memory.
Result<Rgb16Image> decode_png(const uint8_t* data, size_t size);

// Reads and decodes a file; messages start with its path.
Result<Rgb16Image> read_png_file(const std::string& path);

struct PngSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Reads only a file's header: the size its pixels will have, checked against the
// renderer's limit. Messages start with its path.
Result<PngSize> read_png_size(const std::string& path);

}  // namespace vistrace
