#pragma once
// Frames from one PNG file or from a numbered sequence of them, converted
// from RGB with the host's BT.601 conversion. A sequence runs from its first
// number up to the first number whose file is missing, and all its images
// must have the size of the first.

#include <optional>
#include <string>

#include "render/files/sequence_files.h"
#include "render/media/frame_input.h"
#include "render/media/png/png_reader.h"

namespace vistrace {

class PngInput final : public FrameInput {
public:
    // A single file.
    explicit PngInput(std::string path);
    // A sequence (files/sequence_files.h); its first number is `start_number`, or the lowest its folder holds.
    PngInput(SequencePattern pattern, std::optional<int64_t> start_number);

    // Reads the first image's header, so that the size is known before a frame is read.
    Status open();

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
    std::optional<SequenceFiles> sequence_;
    StreamTraits traits_;  // its size is the first image's, 0 before it is known
    std::optional<int64_t> frame_count_;
    int64_t next_ = 0;  // index of the next frame within the material
    std::string warning_;
};

// Converts a decoded image into the picture of `frame`, which must have its size.
void rgb16_image_to_host(const Rgb16Image& image, HostFrame& frame);

}  // namespace vistrace
