#pragma once
// A frame buffer as the host owns it: rows of `stride` pixels (wider than the
// picture) and room for `max_height` rows (more than the picture has).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas/yc_image.h"

class HostFrame {
public:
    HostFrame() = default;
    // Columns past the width and rows past the height are filled with `padding`.
    HostFrame(int32_t width, int32_t height, int32_t stride, int32_t max_height, YcPixel padding = {0, 0, 0});
    // A frame whose stride and maximum height leave a margin beyond the picture.
    static HostFrame with_margin(int32_t width, int32_t height);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t stride() const { return stride_; }
    int32_t max_height() const { return max_height_; }
    YcPixel* data() { return pixels_.data(); }
    const YcPixel* data() const { return pixels_.data(); }
    YcImage view() { return YcImage{pixels_.data(), width_, height_, stride_}; }
    YcPixel& at(int32_t x, int32_t y) { return pixels_[static_cast<std::size_t>(x + y * stride_)]; }
    const YcPixel& at(int32_t x, int32_t y) const { return pixels_[static_cast<std::size_t>(x + y * stride_)]; }
    // Every element of the buffer, picture and padding alike.
    const std::vector<YcPixel>& storage() const { return pixels_; }

    // The picture area only, row by row.
    bool same_picture(const HostFrame& other) const;
    void copy_picture_from(const YcPixel* pixels, int32_t stride);

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t stride_ = 0;
    int32_t max_height_ = 0;
    std::vector<YcPixel> pixels_;
};
