#pragma once
// A frame buffer as the host owns it: rows of `stride` pixels (wider than the
// picture) and room for `max_height` rows (more than the picture has).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas/yc_image.h"

namespace vistrace {

class HostFrame {
public:
    HostFrame() = default;
    // Columns past the width and rows past the height are filled with `padding`,
    // and so are `guard` pixels before and after the buffer, where a write
    // that misses the buffer would land.
    HostFrame(int32_t width, int32_t height, int32_t stride, int32_t max_height, YcPixel padding = {0, 0, 0},
              int32_t guard = 0);
    // A frame whose stride and maximum height leave a margin beyond the picture.
    static HostFrame with_margin(int32_t width, int32_t height);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t stride() const { return stride_; }
    int32_t max_height() const { return max_height_; }
    YcPixel* data() { return pixels_.data() + guard_; }
    const YcPixel* data() const { return pixels_.data() + guard_; }
    YcImage view() { return YcImage{data(), width_, height_, stride_}; }
    YcPixel& at(int32_t x, int32_t y) { return pixels_[index(x, y)]; }
    const YcPixel& at(int32_t x, int32_t y) const { return pixels_[index(x, y)]; }
    // Every element of the buffer, picture, padding and guards alike.
    const std::vector<YcPixel>& storage() const { return pixels_; }
    // Every pixel outside the picture, padding and guards, still holds `padding`.
    bool outside_holds(YcPixel padding) const;

    // The picture area only, row by row.
    bool same_picture(const HostFrame& other) const;
    void copy_picture_from(const YcPixel* pixels, int32_t stride);

private:
    std::size_t index(int32_t x, int32_t y) const {
        return static_cast<std::size_t>(guard_ + x + static_cast<std::ptrdiff_t>(y) * stride_);
    }

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t stride_ = 0;
    int32_t max_height_ = 0;
    int32_t guard_ = 0;
    std::vector<YcPixel> pixels_;
};

}  // namespace vistrace
