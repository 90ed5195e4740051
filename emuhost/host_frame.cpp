#include "emuhost/host_frame.h"

#include <algorithm>
#include <cstring>

namespace vistrace {

namespace {

bool same_pixel(const YcPixel& a, const YcPixel& b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

}  // namespace

HostFrame::HostFrame(int32_t width, int32_t height, int32_t stride, int32_t max_height, YcPixel padding,
                     int32_t guard)
    : width_(width), height_(height), stride_(stride), max_height_(max_height), guard_(guard),
      pixels_(static_cast<size_t>(stride) * static_cast<size_t>(max_height) + 2 * static_cast<size_t>(guard),
              padding) {}

HostFrame HostFrame::with_margin(int32_t width, int32_t height) {
    return HostFrame(width, height, width + 16, height + 4);
}

bool HostFrame::outside_holds(YcPixel padding) const {
    const auto picture_width = static_cast<size_t>(std::clamp(width_, 0, stride_));
    const auto picture_rows = static_cast<size_t>(std::clamp(height_, 0, max_height_));
    const auto row_length = static_cast<size_t>(stride_);
    for (size_t i = 0; i < pixels_.size(); ++i) {
        const size_t offset = i - static_cast<size_t>(guard_);  // wraps for the leading guard
        const bool in_picture = offset < row_length * picture_rows && offset % row_length < picture_width;
        if (!in_picture && !same_pixel(pixels_[i], padding)) return false;
    }
    return true;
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

}  // namespace vistrace
