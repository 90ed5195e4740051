#pragma once
// How the vectorscope's scope coordinates map onto the canvas. A sample with
// colour differences Cb and Cr has u = Cb + 2048 (growing to the right) and
// v = 2047 - Cr (growing downward, so a larger Cr lies higher); the nominal
// plane, 4096 units a side, is shrunk by one integer divisor into a square
// centred on the canvas.

#include <cstdint>

namespace vistrace {

struct VectorGeometry {
    int32_t vector_divisor;  // scope units per canvas pixel, the same both ways; at least 1
    int32_t margin_x;        // canvas column of u = 0
    int32_t margin_y;        // canvas row of v = 0
    // ceil(2^31 / vector_divisor), so that a sample's quotient is a multiply
    // (scope_quotient) instead of a division.
    uint32_t divisor_reciprocal =
        static_cast<uint32_t>(((uint64_t{1} << 31) + static_cast<uint64_t>(vector_divisor) - 1) /
                              static_cast<uint64_t>(vector_divisor));
};

// value / vector_divisor, truncated toward zero, for |value| below 2^19
// (every u and v a signed 16-bit sample gives): with the divisor at most
// 4096 the reciprocal's rounding error never reaches the next integer.
constexpr int32_t scope_quotient(const VectorGeometry& geometry, int32_t value) {
    auto divided = [&geometry](int32_t magnitude) {
        // Through uint32_t: a 32 x 32-bit product, one multiply in the 32-bit build too.
        return static_cast<int32_t>(
            (uint64_t{static_cast<uint32_t>(magnitude)} * geometry.divisor_reciprocal) >> 31);
    };
    // Of the nominal samples only Cr = 2048 (v = -1) takes the negative branch.
    if (value >= 0) return divided(value);
    return -divided(-value);
}

// The divisor fits the 4096-unit plane into the smaller dimension, rounding
// up unless the quotient lies within about 0.01 above an integer (105 pixels
// give 39, and the square then spans exactly those 105 pixels). The square
// may still reach a pixel or so past an edge; callers clip. Requires
// width, height >= 1.
VectorGeometry compute_vector_geometry(int32_t width, int32_t height);

struct CanvasPoint {
    int32_t x;
    int32_t y;
};

// The canvas point of (u, v). Each quotient truncates toward zero before the
// margin is added, so with divisor 8 both u = -7 and u = 0 land on margin_x.
constexpr CanvasPoint vector_point(const VectorGeometry& geometry, int32_t u, int32_t v) {
    return CanvasPoint{geometry.margin_x + u / geometry.vector_divisor,
                       geometry.margin_y + v / geometry.vector_divisor};
}

}  // namespace vistrace
