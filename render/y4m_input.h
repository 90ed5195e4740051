#pragma once
// Frames from a Y4M file or from standard input ("-").

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/frame_input.h"
#include "render/planar_decoder.h"
#include "render/y4m_reader.h"

// How the codes of the stream are read; the range comes from the stream
// (XCOLORRANGE, limited when absent) unless `range` overrides it.
struct Y4mReading {
    std::optional<ColourRange> range;
    ColourMatrix matrix = ColourMatrix::Bt601;
    LevelMapping levels = LevelMapping::Nominal;
};

class Y4mInput final : public FrameInput {
public:
    static Result<std::unique_ptr<Y4mInput>> open(const std::string& path, const Y4mReading& reading);

    const std::string& name() const override { return name_; }
    const StreamTraits& traits() const override { return traits_; }
    std::optional<int64_t> frame_count() const override { return frame_count_; }
    Result<bool> read(HostFrame& frame) override;
    Result<bool> skip() override;
    std::string warning() const override { return reader_.warning(); }
    std::vector<std::string> files() const override {
        return file_ ? std::vector<std::string>{name_} : std::vector<std::string>{};
    }

private:
    Y4mInput(std::string name, std::unique_ptr<std::ifstream> file, Y4mReader reader, const Y4mReading& reading);

    std::string name_;
    std::unique_ptr<std::ifstream> file_;  // null when reading standard input
    Y4mReader reader_;
    StreamTraits traits_;
    PlanarDecoder decoder_;
    std::optional<int64_t> frame_count_;
    std::vector<uint8_t> planes_;
};
