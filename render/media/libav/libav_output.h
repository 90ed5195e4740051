#pragma once
// Rendered frames encoded by FFmpeg's libraries into an .mp4, .mkv or .mov
// file: H.264 4:2:0 by default, which any player opens, or lossless FFV1
// 4:4:4 on request. The pictures are BT.601 (the host's), tagged so, at the
// input's frame rate, or its own times where they vary; the input's sample
// aspect ratio and field order. Written into the run's output target through a
// descriptor, so the file appears only when the run commits its outputs; a
// target that cannot seek (a pipe) gets fragmented mp4/mov.

#include <memory>
#include <optional>
#include <string>

#include "render/conversion/output_conversion.h"
#include "render/files/output_set.h"
#include "render/media/converting_output.h"
#include "render/media/stream_traits.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVIOContext;

namespace vistrace {

enum class VideoCodec { H264, Ffv1 };

class LibavOutput final : public ConvertingOutput {
public:
    // `threads` 0 lets the encoder choose.
    static Result<std::unique_ptr<LibavOutput>> open(OutputSet& outputs, const std::string& path,
                                                     const StreamTraits& traits, VideoCodec codec, int32_t threads);
    ~LibavOutput() override;

    const std::string& name() const override { return name_; }
    bool single_frame() const override { return false; }
    std::unique_ptr<OutputConverter> make_converter() const override;
    Status write_converted(int32_t number, ConvertedFrame& converted) override;
    Status finish() override;

private:
    LibavOutput(OutputTarget& target, const StreamTraits& traits, VideoCodec codec, int32_t threads)
        : target_(target), name_(target.label()), traits_(traits), codec_choice_(codec), threads_(threads) {}
    Status start(int32_t width, int32_t height);
    // Sends `frame` (null to drain) and writes every packet the encoder has ready.
    Status encode(AVFrame* frame);
    Failure failure(const std::string& what, int error) const;

    OutputTarget& target_;
    std::string name_;
    StreamTraits traits_;
    VideoCodec codec_choice_;
    int32_t threads_;
    int descriptor_ = -1;  // the target's, handed to the muxer's writes
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    int64_t written_ = 0;
    std::optional<int32_t> first_number_;  // of the first frame written, time zero
    bool finished_ = false;
};

}  // namespace vistrace
