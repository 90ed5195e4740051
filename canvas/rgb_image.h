#pragma once
// Rows of RgbPixels, as the host's RGB conversion fills them.

#include <cassert>
#include <cstdint>

#include "canvas/yc_image.h"

namespace vistrace {

// A non-owning view; pixel (x, y) is element x + y * stride.
struct RgbImage {
    RgbPixel* pixels;
    int32_t width;
    int32_t height;
    int32_t stride;  // pixels from one row start to the next

    RgbPixel* row(int32_t y) const { return pixels + static_cast<intptr_t>(y) * stride; }
    const RgbPixel& at(int32_t x, int32_t y) const {
        assert(x >= 0 && x < width && y >= 0 && y < height);
        return row(y)[x];
    }
};

}  // namespace vistrace
