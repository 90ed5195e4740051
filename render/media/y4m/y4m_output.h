#pragma once
// Rendered frames as a 4:4:4 Y4M stream, to a file or to standard output
// ("-"), with the inverse of the level mapping the input came through, so
// that a picture that passes the plug-in untouched comes out as it went in,
// to the output's precision. The header is written with the first frame;
// every frame goes out in one piece.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/conversion/output_conversion.h"
#include "render/files/output_set.h"
#include "render/media/converting_output.h"
#include "render/media/stream_traits.h"

namespace vistrace {

class Y4mOutput final : public ConvertingOutput {
public:
    // `traits` are the input's; `bit_depth` is 8 or 16.
    static Result<std::unique_ptr<Y4mOutput>> open(OutputSet& outputs, const std::string& path,
                                                   const StreamTraits& traits, int32_t bit_depth);

    const std::string& name() const override { return name_; }
    bool single_frame() const override { return false; }
    std::unique_ptr<OutputConverter> make_converter() const override;
    Status write_converted(int32_t number, ConvertedFrame& converted) override;
    Status finish() override;
    // Y4M holds one frame rate: says so where the input's times vary.
    std::string notice() const override;

private:
    Y4mOutput(OutputTarget& target, const StreamTraits& traits, int32_t bit_depth);

    OutputTarget& target_;
    std::string name_;
    StreamTraits traits_;
    int32_t bit_depth_;
    bool header_written_ = false;
};

}  // namespace vistrace
