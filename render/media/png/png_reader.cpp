#include "render/media/png/png_reader.h"

#include <spng.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "render/base/frame_limits.h"

namespace vistrace {

namespace {

// Bounds on the metadata chunks a file may make the decoder keep.
constexpr size_t CHUNK_SIZE_LIMIT = size_t{1} << 24;
constexpr size_t CHUNK_CACHE_LIMIT = size_t{1} << 26;

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// Deflate gives at most 1032 bytes for each byte it reads (258-byte matches in
// codes of 2 bits); a little more covers the zlib header and the block ends.
constexpr uint64_t MAX_INFLATE_RATIO = 1032;
constexpr uint64_t INFLATE_SLACK = 1024;

Failure spng_failure(const char* step, int error) {
    return Failure{std::string("not a valid PNG (") + step + ": " + spng_strerror(error) + ")"};
}

uint32_t big_endian(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// What the chunk list says before any pixel is decoded: how many bytes of
// compressed image data it holds, and whether an animation control chunk
// comes before them. Stops quietly where the list is broken; the decoder
// then says what is wrong.
struct ChunkSurvey {
    uint64_t image_data_bytes = 0;
    bool animated = false;
};

ChunkSurvey survey_chunks(const uint8_t* data, size_t size) {
    ChunkSurvey survey;
    size_t at = 8;  // past the signature
    while (at <= size && size - at >= 12) {
        const uint64_t length = big_endian(data + at);
        const uint8_t* type = data + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) survey.image_data_bytes += length;
        if (std::memcmp(type, "acTL", 4) == 0 && survey.image_data_bytes == 0) survey.animated = true;
        if (std::memcmp(type, "IEND", 4) == 0 || length > size - at - 12) break;
        at += 12 + static_cast<size_t>(length);
    }
    return survey;
}

// Bytes of the filtered rows the image data must inflate to (without Adam7's
// extra filter bytes, so never more than an interlaced image needs).
uint64_t filtered_bytes(const spng_ihdr& header) {
    const uint64_t channels = header.color_type == SPNG_COLOR_TYPE_TRUECOLOR         ? 3
                              : header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                              : header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
                                                                                     : 1;
    const uint64_t row_bits = uint64_t{header.width} * channels * header.bit_depth;
    return uint64_t{header.height} * (1 + (row_bits + 7) / 8);
}

using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// A decoder of the bytes held in memory, with the renderer's limits.
Result<Context> context_of(const uint8_t* data, size_t size) {
    Context context(spng_ctx_new(0));
    if (!context) return Failure{"out of memory"};
    spng_ctx* ctx = context.get();
    spng_set_image_limits(ctx, MAX_FRAME_WIDTH, MAX_FRAME_HEIGHT);
    spng_set_chunk_limits(ctx, CHUNK_SIZE_LIMIT, CHUNK_CACHE_LIMIT);
    // A damaged chunk of any kind is an error, never skipped or used as it is.
    spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    if (const int error = spng_set_png_buffer(ctx, data, size)) return spng_failure("reading", error);
    return context;
}

Result<spng_ihdr> header_of(spng_ctx* ctx) {
    spng_ihdr header{};
    if (const int error = spng_get_ihdr(ctx, &header)) {
        if (error == SPNG_EWIDTH || error == SPNG_EHEIGHT || error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT) {
            return Failure{"the image is larger than the " + std::to_string(MAX_FRAME_WIDTH) + "x" +
                           std::to_string(MAX_FRAME_HEIGHT) + " limit or has no pixels"};
        }
        return spng_failure("header", error);
    }
    return header;
}

}  // namespace

Result<Rgb16Image> decode_png(const uint8_t* data, size_t size) {
    Result<Context> context = context_of(data, size);
    if (!context.ok()) return Failure{context.error()};
    spng_ctx* ctx = context.value().get();

    Result<spng_ihdr> read_header = header_of(ctx);
    if (!read_header.ok()) return Failure{read_header.error()};
    const spng_ihdr& header = read_header.value();
    const ChunkSurvey survey = survey_chunks(data, size);
    if (filtered_bytes(header) > survey.image_data_bytes * MAX_INFLATE_RATIO + INFLATE_SLACK) {
        return Failure{"not a valid PNG (its header claims " + std::to_string(header.width) + "x" +
                       std::to_string(header.height) + " but the file holds only " +
                       std::to_string(survey.image_data_bytes) + " bytes of image data)"};
    }
    size_t decoded_size = 0;
    if (const int error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA16, &decoded_size)) {
        return spng_failure("header", error);
    }
    Rgb16Image image;
    image.width = static_cast<int32_t>(header.width);
    image.height = static_cast<int32_t>(header.height);
    image.rgba.resize(decoded_size / sizeof(uint16_t));
    if (const int error = spng_decode_image(ctx, image.rgba.data(), decoded_size, SPNG_FMT_RGBA16, 0)) {
        return spng_failure("pixels", error);
    }
    // The chunks after the image data, so that their CRCs are checked too.
    if (const int error = spng_decode_chunks(ctx)) return spng_failure("after the pixels", error);
    image.animated = survey.animated;
    return image;
}

Result<Rgb16Image> read_png_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Failure{path + ": cannot open: " + std::strerror(errno)};
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad()) return Failure{path + ": cannot read: " + std::strerror(errno)};
    const std::string& content = bytes.str();
    Result<Rgb16Image> image = decode_png(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    if (!image.ok()) return Failure{path + ": " + image.error()};
    return image;
}

Result<PngSize> read_png_size(const std::string& path) {
    // The signature and the header chunk, which must come first.
    constexpr size_t HEADER_BYTES = 8 + 8 + 13 + 4;
    std::ifstream file(path, std::ios::binary);
    if (!file) return Failure{path + ": cannot open: " + std::strerror(errno)};
    uint8_t bytes[HEADER_BYTES] = {};
    file.read(reinterpret_cast<char*>(bytes), HEADER_BYTES);
    if (file.bad()) return Failure{path + ": cannot read: " + std::strerror(errno)};
    Result<Context> context = context_of(bytes, static_cast<size_t>(file.gcount()));
    if (!context.ok()) return Failure{path + ": " + context.error()};
    Result<spng_ihdr> header = header_of(context.value().get());
    if (!header.ok()) return Failure{path + ": " + header.error()};
    return PngSize{static_cast<int32_t>(header.value().width), static_cast<int32_t>(header.value().height)};
}

}  // namespace vistrace
