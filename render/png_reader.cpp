/*
 * Decodes a PNG into 16-bit RGBA samples, from memory or from a file. read_png_file loads the
 * whole file and passes its bytes to decode_png, which sets the limits, reads the header and then
 * decodes the pixels. Failures come back as messages, with the path put in front when a file was
 * read.
 */
#include "render/png_reader.h"

#include <spng.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "render/frame_limits.h"

namespace {

// Bounds on the metadata chunks a file may make the decoder keep.
constexpr size_t CHUNK_SIZE_LIMIT = size_t{1} << 24;
constexpr size_t CHUNK_CACHE_LIMIT = size_t{1} << 26;

// Lets the unique_ptr free the decoder context on every return path of decode_png.
struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

Failure spng_failure(const char* step, int error) {
    return Failure{std::string("not a valid PNG (") + step + ": " + spng_strerror(error) + ")"};
}

}  // namespace

Result<Rgb16Image> decode_png(const uint8_t* data, size_t size) {
    std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(0));
    if (!context) return Failure{"out of memory"};
    spng_ctx* ctx = context.get();
    // The limits have to be in place before the header is read, so that an oversized image is
    // refused before any pixel memory is allocated.
    spng_set_image_limits(ctx, MAX_FRAME_WIDTH, MAX_FRAME_HEIGHT);
    spng_set_chunk_limits(ctx, CHUNK_SIZE_LIMIT, CHUNK_CACHE_LIMIT);
    if (const int error = spng_set_png_buffer(ctx, data, size)) return spng_failure("reading", error);

    spng_ihdr header{};
    if (const int error = spng_get_ihdr(ctx, &header)) {
        // Size errors get a message that gives the limit; other header errors carry the decoder's
        // own text.
        if (error == SPNG_EWIDTH || error == SPNG_EHEIGHT || error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT) {
            return Failure{"the image is larger than the " + std::to_string(MAX_FRAME_WIDTH) + "x" +
                           std::to_string(MAX_FRAME_HEIGHT) + " limit or has no pixels"};
        }
        return spng_failure("header", error);
    }
    size_t decoded_size = 0;
    if (const int error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA16, &decoded_size)) {
        return spng_failure("header", error);
    }
    Rgb16Image image;
    image.width = static_cast<int32_t>(header.width);
    image.height = static_cast<int32_t>(header.height);
    // The size is in bytes and the vector counts 16-bit samples, four a pixel: 1920x1080 gives
    // 16588800 bytes, so 8294400 samples.
    image.rgba.resize(decoded_size / sizeof(uint16_t));
    if (const int error = spng_decode_image(ctx, image.rgba.data(), decoded_size, SPNG_FMT_RGBA16, 0)) {
        return spng_failure("pixels", error);
    }
    return image;
}

Result<Rgb16Image> read_png_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Failure{path + ": cannot open: " + std::strerror(errno)};
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // An empty file sets the fail bit of `bytes`, not of `file`, so it passes here and is left to
    // decode_png to refuse.
    if (file.bad()) return Failure{path + ": cannot read: " + std::strerror(errno)};
    const std::string& content = bytes.str();
    Result<Rgb16Image> image = decode_png(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    if (!image.ok()) return Failure{path + ": " + image.error()};
    return image;
}
