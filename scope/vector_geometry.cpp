#include "scope/vector_geometry.h"

#include <algorithm>
#include <cassert>

namespace vistrace {

namespace {

// Side of the nominal plane in scope units.
constexpr int32_t PLANE_SIDE = 4096;

// Scope units per pixel for one dimension, in single precision so that every
// build rounds each size the same way.
int32_t units_per_pixel(int32_t pixels) {
    return static_cast<int32_t>(4096.0f / static_cast<float>(pixels) + 0.99f);
}

}  // namespace

VectorGeometry compute_vector_geometry(int32_t width, int32_t height) {
    assert(width >= 1 && height >= 1);
    // Past about 409600 pixels the quotient truncates to 0; a divisor of 1 keeps
    // the plane at one unit per pixel instead.
    const int32_t divisor = std::max({units_per_pixel(height), units_per_pixel(width), int32_t{1}});
    const int32_t side = PLANE_SIDE / divisor;
    return VectorGeometry{divisor, (width - side) / 2, (height - side) / 2};
}

}  // namespace vistrace
