#include "emuhost/host_frame.h"

#include <algorithm>
#include <cstring>

HostFrame::HostFrame(int32_t width, int32_t height, int32_t stride, int32_t max_height, YcPixel padding)
    : width_(width), height_(height), stride_(stride), max_height_(max_height),
      pixels_(static_cast<size_t>(stride) * static_cast<size_t>(max_height), padding) {}

HostFrame HostFrame::with_margin(int32_t width, int32_t height) {
    return HostFrame(width, height, width + 16, height + 4);
}

bool HostFrame::same_picture(const HostFrame& other) const {
    if (width_ != other.width_ || height_ != other.height_) return false;
    for (int32_t y = 0; y < height_; ++y) {
        if (std::memcmp(&at(0, y), &other.at(0, y), sizeof(YcPixel) * static_cast<size_t>(width_)) != 0) {
            return false;
        }
    }
    return true;
}

void HostFrame::copy_picture_from(const YcPixel* pixels, int32_t stride) {
    for (int32_t y = 0; y < height_; ++y) {
        std::copy_n(pixels + static_cast<intptr_t>(y) * stride, width_, &at(0, y));
    }
}
