#pragma once
// The coded picture as an input delivers it: planar samples, their depth and
// subsampling, and the colour description that says what the codes mean.

#include <array>
#include <cstddef>
#include <cstdint>

#include "render/conversion/yc_encoding.h"

namespace vistrace {

enum class ColourFamily { Yuv, Grey, Rgb };

// Where the chroma samples of a subsampled picture sit, as H.273 numbers them.
enum class ChromaLocation { Left, Centre, TopLeft, Top, BottomLeft, Bottom };

struct PictureFormat {
    int32_t width = 0;
    int32_t height = 0;
    ColourFamily family = ColourFamily::Yuv;
    // Chroma subsampling as powers of two: 4:2:0 is 1, 1; 4:2:2 is 1, 0; 4:1:1 is 2, 0.
    int32_t chroma_shift_x = 0;
    int32_t chroma_shift_y = 0;
    int32_t bit_depth = 8;  // 8 in bytes; 9 to 16 in native 16-bit words
    ColourMatrix matrix = ColourMatrix::Bt601;
    ColourRange range = ColourRange::Limited;
    ChromaLocation siting = ChromaLocation::Left;
    ColourTransfer transfer = ColourTransfer::Bt709;
    ColourPrimaries primaries = ColourPrimaries::Bt709;
    // The rows alternate between two fields, whose chroma is subsampled each on its own.
    bool interlaced = false;

    int32_t plane_count() const { return family == ColourFamily::Grey ? 1 : 3; }
    int32_t plane_width(int32_t plane) const {
        return plane == 0 || family != ColourFamily::Yuv ? width : (width + (1 << chroma_shift_x) - 1) >> chroma_shift_x;
    }
    int32_t plane_height(int32_t plane) const {
        return plane == 0 || family != ColourFamily::Yuv ? height
                                                         : (height + (1 << chroma_shift_y) - 1) >> chroma_shift_y;
    }
    int32_t bytes_per_sample() const { return bit_depth > 8 ? 2 : 1; }
};

// Planes in the order Y, Cb, Cr (or R, G, B); rows `stride` bytes apart.
struct Plane {
    const uint8_t* data = nullptr;
    ptrdiff_t stride = 0;
};
using Planes = std::array<Plane, 3>;

struct WritablePlane {
    uint8_t* data = nullptr;
    ptrdiff_t stride = 0;
};
using WritablePlanes = std::array<WritablePlane, 3>;

}  // namespace vistrace
