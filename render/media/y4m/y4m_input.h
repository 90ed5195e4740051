#pragma once
// Frames from a Y4M file or from standard input ("-"). The range comes from
// the stream's XCOLORRANGE and the chroma siting from its C tag; the format
// carries no matrix.

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/conversion/colour_choice.h"
#include "render/conversion/host_conversion.h"
#include "render/media/frame_input.h"
#include "render/media/y4m/y4m_reader.h"

namespace vistrace {

class Y4mInput final : public FrameInput {
public:
    static Result<std::unique_ptr<Y4mInput>> open(const std::string& path, const ColourReading& reading);

    const std::string& name() const override { return name_; }
    const StreamTraits& traits() const override { return traits_; }
    std::optional<int64_t> frame_count() const override { return frame_count_; }
    Result<bool> read(HostFrame& frame) override;
    Result<bool> skip() override;
    // A regular file of whole frames, each after a plain FRAME marker, goes straight to any frame.
    Status seek(int64_t number) override;
    std::string warning() const override { return reader_.warning(); }
    std::vector<std::string> files() const override {
        return file_ ? std::vector<std::string>{name_} : std::vector<std::string>{};
    }
    Result<std::unique_ptr<FrameConverter>> make_converter() override;
    Result<std::unique_ptr<CodedFrame>> read_coded() override;
    void convert_only(WantedRows rows) override { wanted_rows_ = std::move(rows); }

private:
    Y4mInput(std::string name, std::unique_ptr<std::ifstream> file, Y4mReader reader, StreamTraits traits,
             HostConversion conversion);

    std::string name_;
    std::unique_ptr<std::ifstream> file_;  // null when reading standard input
    Y4mReader reader_;
    StreamTraits traits_;
    HostConversion conversion_;
    std::optional<int64_t> frame_count_;
    std::vector<uint8_t> planes_;
    WantedRows wanted_rows_;
};

// The picture layout and colour tags of a Y4M stream.
PictureFormat picture_format_of(const Y4mFormat& format);
StreamColour stream_colour_of(const Y4mFormat& format);
// The planes of one frame's bytes as the reader delivers them, samples past
// the depth's largest code clamped to it.
Planes y4m_planes(const PictureFormat& format, std::vector<uint8_t>& bytes);

}  // namespace vistrace
