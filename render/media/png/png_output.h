#pragma once
// Rendered frames as PNG files: one file, or one per frame named by a
// pattern with the frame's number in the material. Every file is a target
// of the run's OutputSet, so none takes its name before the run succeeded.

#include <memory>
#include <optional>
#include <string>

#include "render/files/output_set.h"
#include "render/files/sequence_pattern.h"
#include "render/media/frame_output.h"

namespace vistrace {

class PngOutput final : public FrameOutput {
public:
    // A single file, opened now so that a path that cannot be written is
    // reported before anything is rendered.
    static Result<std::unique_ptr<PngOutput>> open(OutputSet& outputs, const std::string& path);
    // A sequence: each file is opened when its frame comes.
    PngOutput(OutputSet& outputs, SequencePattern pattern)
        : outputs_(outputs), path_(pattern.text()), pattern_(std::move(pattern)) {}

    const std::string& name() const override { return path_; }
    bool single_frame() const override { return !pattern_; }
    Status write(int32_t number, const HostFrame& picture) override;
    Status finish() override { return Done{}; }

private:
    PngOutput(OutputSet& outputs, std::string path, OutputTarget& single)
        : outputs_(outputs), path_(std::move(path)), single_(&single) {}

    OutputSet& outputs_;
    std::string path_;  // the file, or the pattern's text
    std::optional<SequencePattern> pattern_;
    OutputTarget* single_ = nullptr;
};

}  // namespace vistrace
