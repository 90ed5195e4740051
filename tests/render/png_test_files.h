#pragma once
// PNG files of every colour type for reader tests, encoded with libspng.

#include <spng.h>

#include <cstdint>
#include <vector>

// Encodes `samples` (16-bit ones in this machine's byte order) as a PNG of
// the given type and depth. An empty result means libspng refused.
inline std::vector<uint8_t> encode_test_png(uint32_t width, uint32_t height, uint8_t colour_type, uint8_t depth,
                                            std::vector<uint8_t> samples, const spng_plte* palette = nullptr) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = width;
    header.height = height;
    header.bit_depth = depth;
    header.color_type = colour_type;
    spng_set_ihdr(ctx, &header);
    if (palette != nullptr) spng_set_plte(ctx, const_cast<spng_plte*>(palette));
    std::vector<uint8_t> png;
    if (spng_encode_image(ctx, samples.data(), samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        size_t size = 0;
        int error = 0;
        void* buffer = spng_get_png_buffer(ctx, &size, &error);
        if (buffer != nullptr) {
            png.assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
            free(buffer);
        }
    }
    spng_ctx_free(ctx);
    return png;
}
