#pragma once
// Frames from any file FFmpeg's libraries read (mp4, mov, mkv, mxf, avi;
// H.264, HEVC, ProRes, DNxHD, FFV1, MPEG-2, image sequences): demuxed by
// libavformat, decoded by libavcodec with the decoder's own threads, and
// converted into host frames with the colour the stream describes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "render/conversion/colour_choice.h"
#include "render/conversion/host_conversion.h"
#include "render/base/stop_token.h"
#include "render/media/frame_input.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;

namespace vistrace {

class LibavInput final : public FrameInput {
public:
    // `decoder_threads` 0 lets the decoder choose; `stop` ends a read that waits.
    static Result<std::unique_ptr<LibavInput>> open(const std::string& path, const ColourReading& reading,
                                                    int32_t decoder_threads, const StopToken& stop = {});
    ~LibavInput() override;

    const std::string& name() const override { return name_; }
    const StreamTraits& traits() const override { return traits_; }
    std::optional<int64_t> frame_count() const override { return frame_count_; }
    // The file read; none for an image sequence (its files are named by a pattern).
    std::vector<std::string> files() const override;
    Result<bool> read(HostFrame& frame) override;
    Result<bool> skip() override;
    Result<int64_t> skip_to(int64_t count, const StopToken& stop) override;
    Result<std::unique_ptr<FrameConverter>> make_converter() override;
    Result<std::unique_ptr<CodedFrame>> read_coded() override;

private:
    LibavInput(std::string name, const StopToken& stop) : name_(std::move(name)), stop_(stop) {}
    Status open_stream(const ColourReading& reading, int32_t decoder_threads);
    // Decodes the next frame into frame_; false at the end of the stream.
    Result<bool> decode();
    // The material's number of the decoded frame, from its timestamp.
    std::optional<int64_t> number_of_decoded() const;
    Failure failure(const std::string& what, int error) const;

    std::string name_;
    StopToken stop_;
    StreamTraits traits_;
    std::optional<int64_t> frame_count_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_index_ = -1;
    int pixel_format_ = -1;   // the stream's, which every frame must keep
    int repack_format_ = -1;  // the planar format repacked into, or -1
    PictureFormat picture_;   // what the conversion reads, colour included
    bool draining_ = false;
    bool pending_ = false;  // frame_ holds a decoded frame not yet handed out (after a seek)
    int64_t next_number_ = 0;
    std::unique_ptr<FrameConverter> converter_;  // for read()
};

}  // namespace vistrace
