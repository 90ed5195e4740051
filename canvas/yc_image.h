#pragma once
// The host's 12-bit YC frame buffer seen as an image, and the RGB pixel that
// the host's row conversion produces.

#include <cassert>
#include <cstdint>

namespace vistrace {

// One pixel of the host's YC format: Y nominally 0..4096, Cb and Cr nominally
// -2048..2048, all signed 16-bit, 6 bytes with no gaps.
struct YcPixel {
    int16_t y;
    int16_t cb;
    int16_t cr;
};
static_assert(sizeof(YcPixel) == 6, "YcPixel must match the host's 6-byte layout");

// One pixel as the host's RGB conversion writes it: blue, green, red bytes.
struct RgbPixel {
    uint8_t b;
    uint8_t g;
    uint8_t r;
};
static_assert(sizeof(RgbPixel) == 3, "RgbPixel must match the host's 3-byte layout");

// A non-owning view of a host frame buffer. Pixel (x, y) is element
// x + y * stride; columns width..stride-1 lie outside the picture.
struct YcImage {
    YcPixel* pixels;
    int32_t width;   // pixels per row that belong to the picture
    int32_t height;  // rows
    int32_t stride;  // pixels from one row start to the next, at least width

    bool contains(int32_t x, int32_t y) const {
        return x >= 0 && x < width && y >= 0 && y < height;
    }
    YcPixel* row(int32_t y) const { return pixels + static_cast<intptr_t>(y) * stride; }
    YcPixel& at(int32_t x, int32_t y) const {
        assert(contains(x, y));
        return row(y)[x];
    }
};

}  // namespace vistrace
