#include "render/media/png/png_writer.h"

#include <spng.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "emuhost/rgb_conversion.h"

namespace vistrace {

namespace {

// zlib level 1 and the "up" filter alone write a 1080p frame in about a third
// of the time of libspng's defaults (level 6, every filter tried per row),
// for files a few per cent larger.
constexpr int COMPRESSION_LEVEL = 1;

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

std::vector<uint8_t> rgb_bytes(const HostFrame& frame) {
    std::vector<uint8_t> rgb(static_cast<size_t>(frame.width()) * static_cast<size_t>(frame.height()) * 3);
    uint8_t* out = rgb.data();
    for (int32_t y = 0; y < frame.height(); ++y) {
        const YcPixel* row = &frame.at(0, y);
        for (int32_t x = 0; x < frame.width(); ++x) {
            const RgbPixel p = yc_to_rgb(row[x]);
            *out++ = p.r;
            *out++ = p.g;
            *out++ = p.b;
        }
    }
    return rgb;
}

// Where libspng's bytes go; keeps the system's reason when a write fails.
struct Sink {
    std::FILE* file;  // null: into `bytes`
    int error = 0;
    std::vector<uint8_t> bytes;
};

int write_bytes(spng_ctx*, void* user, void* data, size_t length) {
    Sink& sink = *static_cast<Sink*>(user);
    if (sink.file == nullptr) {
        const auto* begin = static_cast<const uint8_t*>(data);
        sink.bytes.insert(sink.bytes.end(), begin, begin + length);
        return 0;
    }
    if (std::fwrite(data, 1, length, sink.file) == length) return 0;
    sink.error = errno != 0 ? errno : EIO;
    return SPNG_IO_ERROR;
}

// Encodes into `sink`; an empty string on success.
std::string encode(Sink& sink, const HostFrame& frame) {
    std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) return "out of memory";
    spng_ctx* ctx = context.get();
    spng_set_png_stream(ctx, write_bytes, &sink);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, COMPRESSION_LEVEL);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    spng_ihdr header{};
    header.width = static_cast<uint32_t>(frame.width());
    header.height = static_cast<uint32_t>(frame.height());
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    if (const int error = spng_set_ihdr(ctx, &header)) return spng_strerror(error);
    std::vector<uint8_t> rgb = rgb_bytes(frame);
    if (const int error = spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
        return spng_strerror(error);
    }
    return {};
}

}  // namespace

Status write_png(OutputTarget& target, const HostFrame& frame) {
    Sink sink{target.stream(), 0, {}};
    if (sink.file == nullptr) return target.write_error();
    const std::string error = encode(sink, frame);
    if (sink.error != 0) {
        errno = sink.error;
        return target.write_error();
    }
    if (!error.empty()) return Failure{target.label() + ": cannot write: " + error};
    return target.finish();
}

Result<std::vector<uint8_t>> png_bytes(const HostFrame& frame) {
    Sink sink{nullptr, 0, {}};
    const std::string error = encode(sink, frame);
    if (!error.empty()) return Failure{"cannot encode the PNG: " + error};
    return std::move(sink.bytes);
}

}  // namespace vistrace
