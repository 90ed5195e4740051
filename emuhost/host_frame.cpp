/*
 * Allocates, copies, moves and compares frame buffers whose picture lies among padding and guard
 * pixels. Each buffer is one block: a guard, stride times max_height pixels, and a second guard,
 * with the picture starting right after the first. Copying a frame duplicates the whole block,
 * while comparing or loading pictures touches the picture alone.
 */
#include "emuhost/host_frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace vistrace {

namespace {

bool same_pixel(const YcPixel& a, const YcPixel& b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

}  // namespace

void HostFrame::Free::operator()(YcPixel* pixels) const { std::free(pixels); }

namespace {

YcPixel* zeroed_pixels(size_t count) {
    if (count == 0) return nullptr;
    auto* pixels = static_cast<YcPixel*>(std::calloc(count, sizeof(YcPixel)));
    if (pixels == nullptr) throw std::bad_alloc();
    return pixels;
}

}  // namespace

HostFrame::HostFrame(int32_t width, int32_t height, int32_t stride, int32_t max_height, YcPixel padding,
                     int32_t guard)
    : width_(width), height_(height), stride_(stride), max_height_(max_height), guard_(guard),
      size_(static_cast<size_t>(stride) * static_cast<size_t>(max_height) + 2 * static_cast<size_t>(guard)) {
    pixels_.reset(zeroed_pixels(size_));
    // Zero padding is already in place, and writing it again would touch every page. Other padding
    // fills the picture area as well.
    if (!same_pixel(padding, YcPixel{0, 0, 0})) std::fill_n(pixels_.get(), size_, padding);
}

HostFrame::HostFrame(const HostFrame& other)
    : width_(other.width_), height_(other.height_), stride_(other.stride_), max_height_(other.max_height_),
      guard_(other.guard_), size_(other.size_) {
    pixels_.reset(zeroed_pixels(size_));
    if (size_ != 0) std::memcpy(pixels_.get(), other.pixels_.get(), size_ * sizeof(YcPixel));
}

HostFrame& HostFrame::operator=(const HostFrame& other) {
    // The copy is complete before anything here changes, so a failed allocation leaves this frame
    // intact.
    if (this != &other) *this = HostFrame(other);
    return *this;
}

// Sizes drop to zero along with the pointer, so loops over the emptied frame visit nothing.
HostFrame::HostFrame(HostFrame&& other) noexcept
    : width_(std::exchange(other.width_, 0)), height_(std::exchange(other.height_, 0)),
      stride_(std::exchange(other.stride_, 0)), max_height_(std::exchange(other.max_height_, 0)),
      guard_(std::exchange(other.guard_, 0)), pixels_(std::move(other.pixels_)), size_(std::exchange(other.size_, 0)) {}

HostFrame& HostFrame::operator=(HostFrame&& other) noexcept {
    if (this != &other) {
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        stride_ = std::exchange(other.stride_, 0);
        max_height_ = std::exchange(other.max_height_, 0);
        guard_ = std::exchange(other.guard_, 0);
        pixels_ = std::move(other.pixels_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

HostFrame HostFrame::with_margin(int32_t width, int32_t height) {
    return HostFrame(width, height, width + 16, height + 4);
}

bool HostFrame::outside_holds(YcPixel padding) const {
    const auto picture_width = static_cast<size_t>(std::clamp(width_, 0, stride_));
    const auto picture_rows = static_cast<size_t>(std::clamp(height_, 0, max_height_));
    const auto row_length = static_cast<size_t>(stride_);
    for (size_t i = 0; i < size_; ++i) {
        const size_t offset = i - static_cast<size_t>(guard_);  // wraps for the leading guard
        // With guard 2, stride 6, width 4 and height 2, element 7 has offset 5: within the rows
        // but past column 3, so it must hold padding. Element 0 wraps to a huge offset and fails
        // the first test, which also keeps a zero stride from reaching the modulo.
        const bool in_picture = offset < row_length * picture_rows && offset % row_length < picture_width;
        if (!in_picture && !same_pixel(pixels_.get()[i], padding)) return false;
    }
    return true;
}

bool HostFrame::same_picture(const HostFrame& other) const {
    if (width_ != other.width_ || height_ != other.height_) return false;
    for (int32_t y = 0; y < height_; ++y) {
        // Going row by row lets the two strides differ and leaves padding out of the comparison.
        if (std::memcmp(&at(0, y), &other.at(0, y), sizeof(YcPixel) * static_cast<size_t>(width_)) != 0) {
            return false;
        }
    }
    return true;
}

void HostFrame::copy_picture_from(const YcPixel* pixels, int32_t stride) {
    for (int32_t y = 0; y < height_; ++y) {
        // stride belongs to the source and is in pixels; this frame's padding stays as it was.
        std::copy_n(pixels + static_cast<intptr_t>(y) * stride, width_, &at(0, y));
    }
}

}  // namespace vistrace
