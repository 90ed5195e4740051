/*
 * Reads one PNG file, or a numbered sequence of them, as frames in host levels. open() takes the
 * size from the first file, and read() decodes the file at next_, holds it to that size and
 * converts it into the caller's frame. skip() and seek() only move next_, so a file is decoded
 * only when its frame is read.
 */
#include "render/media/png/png_input.h"

#include <algorithm>
#include <filesystem>

#include "emuhost/rgb_conversion.h"
#include "render/base/fit_frame.h"
#include "render/media/png/png_reader.h"

namespace vistrace {

PngInput::PngInput(std::string path) : name_(std::move(path)), frame_count_(1) {}

// Members are initialised in the order the class declares them: name_ has to come before
// sequence_, which moves the pattern away, and sequence_ before frame_count_, which reads its
// count.
PngInput::PngInput(SequencePattern pattern, std::optional<int64_t> start_number)
    : name_(pattern.text()), sequence_(find_sequence(std::move(pattern), start_number)),
      frame_count_(sequence_->count) {}

Status PngInput::open() {
    // An empty sequence has no file to measure; it opens with the size left unset, and read() then
    // ends at once.
    if (*frame_count_ == 0) return Done{};
    Result<PngSize> size = read_png_size(path_of(0));
    if (!size.ok()) return Failure{size.error() + " (frame 0)"};
    traits_.width = size.value().width;
    traits_.height = size.value().height;
    return Done{};
}

std::string PngInput::path_of(int64_t index) const { return sequence_ ? sequence_->path(index) : name_; }

std::vector<std::string> PngInput::files() const { return sequence_ ? sequence_->paths() : std::vector{name_}; }

Result<bool> PngInput::read(HostFrame& frame) {
    if (next_ >= *frame_count_) return false;
    const std::string path = path_of(next_);
    Result<Rgb16Image> image = read_png_file(path);
    // A failure here or in the size check leaves next_ alone, so another read() tries the same
    // frame again.
    if (!image.ok()) return Failure{image.error() + " (frame " + std::to_string(next_) + ")"};
    const Rgb16Image& picture = image.value();
    // If open() has not set the size, the first frame read sets it for the rest.
    if (traits_.width == 0) {
        traits_.width = picture.width;
        traits_.height = picture.height;
    } else if (picture.width != traits_.width || picture.height != traits_.height) {
        return Failure{path + ": frame " + std::to_string(next_) + " is " + std::to_string(picture.width) + "x" +
                       std::to_string(picture.height) + " but the sequence started at " + std::to_string(traits_.width) +
                       "x" + std::to_string(traits_.height)};
    }
    // Only the first animated file is named; later ones do not replace the warning.
    if (picture.animated && warning_.empty()) {
        warning_ = path + ": an animated PNG; only its first image is read";
    }
    // The conversion writes the image's full width and height, so the frame has to be fitted
    // first.
    fit_frame(frame, picture.width, picture.height);
    rgb16_image_to_host(picture, frame);
    ++next_;
    return true;
}

Result<bool> PngInput::skip() {
    if (next_ >= *frame_count_) return false;
    ++next_;
    return true;
}

Status PngInput::seek(int64_t number) {
    next_ = std::clamp<int64_t>(number, 0, *frame_count_);
    return Done{};
}

void rgb16_image_to_host(const Rgb16Image& image, HostFrame& frame) {
    const uint16_t* rgba = image.rgba.data();
    for (int32_t y = 0; y < image.height; ++y) {
        YcPixel* row = &frame.at(0, y);
        // The source is packed without gaps between rows, four values a pixel, so one pointer runs
        // through the whole image. The fourth, alpha, is passed over.
        for (int32_t x = 0; x < image.width; ++x, rgba += 4) row[x] = rgb16_to_yc(rgba[0], rgba[1], rgba[2]);
    }
}

}  // namespace vistrace
