#pragma once
// Frames for tests that watch the plug-in from the host's side. The columns
// past the width, the rows past the height and a guard zone before and after
// each buffer hold CANARY, so any write outside the picture shows.

#include <cstdint>

#include "emuhost/host_frame.h"
#include "emuhost/rgb_conversion.h"

using namespace vistrace;

inline constexpr YcPixel CANARY = {-23131, 23130, -91};

inline HostFrame guarded_frame(int32_t width, int32_t height) {
    const int32_t stride = width + 16;
    return HostFrame(width, height, stride, height + 4, CANARY, 2 * stride);
}

// Colour gradients across the picture, different for every frame number.
inline HostFrame gradient_frame(int32_t width, int32_t height, int32_t number = 0) {
    HostFrame frame = guarded_frame(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            frame.at(x, y) = rgb_to_yc(static_cast<uint8_t>((x * 255 / width + 40 * number) % 256),
                                       static_cast<uint8_t>(y * 255 / height),
                                       static_cast<uint8_t>((x + y + 17 * number) % 256));
        }
    }
    return frame;
}
