#pragma once
// Frames from one PNG file or from a numbered sequence of them, converted
// from RGB with the host's BT.601 conversion. A sequence runs from its first
// number up to the first number whose file is missing, and all its images
// must have the size of the first.

#include <optional>
#include <string>

#include "render/files/sequence_pattern.h"
#include "render/media/frame_input.h"
#include "render/media/png/png_reader.h"

namespace vistrace {

class PngInput final : public FrameInput {
public:
    // A single file.
    explicit PngInput(std::string path);
    // A sequence; its first number is `start_number`, or the first of 0 and 1
    // whose file exists.
    PngInput(SequencePattern pattern, std::optional<int64_t> start_number);

    const std::string& name() const override { return name_; }
    const StreamTraits& traits() const override { return traits_; }
    std::optional<int64_t> frame_count() const override { return frame_count_; }
    Result<bool> read(HostFrame& frame) override;
    Result<bool> skip() override;
    Status seek(int64_t number) override;
    std::string warning() const override { return warning_; }
    std::vector<std::string> files() const override;

private:
    std::string path_of(int64_t index) const;
    std::string name_;
    std::optional<SequencePattern> pattern_;
    int64_t first_number_ = 0;
    StreamTraits traits_;
    std::optional<int64_t> frame_count_;
    int64_t next_ = 0;  // index of the next frame within the material
    int32_t width_ = 0, height_ = 0;  // of the first image read, 0 before
    std::string warning_;
};

// Converts a decoded image into the picture of `frame`, which must have its size.
void rgb16_image_to_host(const Rgb16Image& image, HostFrame& frame);

}  // namespace vistrace
