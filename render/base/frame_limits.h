#pragma once
// The largest picture the renderer accepts, from any input. Every buffer is
// sized from a checked width and height, so a header that claims more is
// refused before anything is allocated.

#include <cstdint>

namespace vistrace {

inline constexpr int32_t MAX_FRAME_WIDTH = 8192;
inline constexpr int32_t MAX_FRAME_HEIGHT = 8192;

}  // namespace vistrace
