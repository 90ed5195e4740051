#pragma once
// A frame buffer as the host owns it: rows of `stride` pixels (wider than the
// picture) and room for `max_height` rows (more than the picture has).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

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
    HostFrame(const HostFrame& other);
    HostFrame& operator=(const HostFrame& other);
    // The frame moved from is left empty.
    HostFrame(HostFrame&& other) noexcept;
    HostFrame& operator=(HostFrame&& other) noexcept;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t stride() const { return stride_; }
    int32_t max_height() const { return max_height_; }
    YcPixel* data() { return pixels_.get() + guard_; }
    const YcPixel* data() const { return pixels_.get() + guard_; }
    YcImage view() { return YcImage{data(), width_, height_, stride_}; }
    YcPixel& at(int32_t x, int32_t y) { return pixels_.get()[index(x, y)]; }
    const YcPixel& at(int32_t x, int32_t y) const { return pixels_.get()[index(x, y)]; }
    // Every element of the buffer, picture, padding and guards alike.
    std::span<const YcPixel> storage() const { return {pixels_.get(), size_}; }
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
    // Zeroed by the allocator, which leaves the pages of a large buffer
    // untouched until they are written: rows never written cost no memory.
    struct Free {
        void operator()(YcPixel* pixels) const;
    };
    std::unique_ptr<YcPixel, Free> pixels_;
    size_t size_ = 0;
};

}  // namespace vistrace
