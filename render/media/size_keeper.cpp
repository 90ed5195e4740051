/*
 * Takes its size from the first picture and returns pictures of that size as they are; others are
 * resampled by fit_picture into one buffer that is reused.
 */
#include "render/media/size_keeper.h"

#include <algorithm>

#include "render/base/fit_frame.h"

namespace vistrace {

void fit_picture(const HostFrame& from, HostFrame& into) {
    // The full width is tried first: 720x576 into 1920x1080 would need 1536 rows, too many, so the
    // height becomes 1080 and the width 1350, with 285 black columns on the left.
    const int64_t w = into.width(), h = into.height(), fw = from.width(), fh = from.height();
    // The largest size of `from`'s shape inside `into`.
    int64_t width = w, height = fh * w / fw;
    if (height > h) {
        height = h;
        width = std::max<int64_t>(1, fw * h / fh);
    }
    height = std::max<int64_t>(1, height);
    const int64_t left = (w - width) / 2, top = (h - height) / 2;
    for (int32_t y = 0; y < into.height(); ++y) {
        YcPixel* row = &into.at(0, y);
        std::fill_n(row, into.width(), YcPixel{0, 0, 0});
        if (y < top || y >= top + height) continue;
        const auto source_y = static_cast<int32_t>((y - top) * fh / height);
        for (int64_t x = 0; x < width; ++x) row[left + x] = from.at(static_cast<int32_t>(x * fw / width), source_y);
    }
}

// The result refers either to `picture` itself or to `fitted_`, which the next picture of another
// size overwrites.
const HostFrame& SizeKeeper::keep(int32_t number, const HostFrame& picture) {
    if (width_ == 0) {
        width_ = picture.width();
        height_ = picture.height();
    }
    if (picture.width() == width_ && picture.height() == height_) return picture;
    // Written once, so it names the first frame that differed even if later ones have yet other
    // sizes.
    if (notice_.empty()) {
        notice_ = output_ + " holds one picture size: from frame " + std::to_string(number) + " the frames are " +
                  std::to_string(picture.width()) + "x" + std::to_string(picture.height()) +
                  " and are scaled to fit its first size, " + std::to_string(width_) + "x" + std::to_string(height_) +
                  ", their shape kept (borders black)";
    }
    fit_frame(fitted_, width_, height_);
    fit_picture(picture, fitted_);
    return fitted_;
}

}  // namespace vistrace
