#pragma once
// Rendered frames as PNG files: one file, or one per frame named by a
// pattern with the frame's number in the material.

#include <optional>
#include <string>

#include "render/frame_output.h"
#include "render/sequence_pattern.h"

class PngOutput final : public FrameOutput {
public:
    explicit PngOutput(std::string path) : path_(std::move(path)) {}
    explicit PngOutput(SequencePattern pattern) : path_(pattern.text()), pattern_(std::move(pattern)) {}

    const std::string& name() const override { return path_; }
    bool single_frame() const override { return !pattern_; }
    Status write(int32_t number, const HostFrame& picture) override;
    Status finish() override { return Done{}; }

private:
    std::string path_;  // the file, or the pattern's text
    std::optional<SequencePattern> pattern_;
};
