#pragma once
// Frames from any file FFmpeg's libraries read (mp4, mov, mkv, mxf, avi;
// H.264, HEVC, ProRes, DNxHD, FFV1, MPEG-2, image sequences): demuxed by
// libavformat, decoded by libavcodec with the decoder's own threads, and
// converted into host frames with the colour the stream describes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "render/conversion/colour_choice.h"
#include "render/conversion/host_conversion.h"
#include "render/base/stop_token.h"
#include "render/files/sequence_files.h"
#include "render/media/frame_input.h"
#include "render/media/input_access.h"
#include "render/media/libav/libav_log.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct AVIOContext;
struct AVDictionary;
struct AVCodec;

namespace vistrace {

// How a file is opened through FFmpeg's libraries.
struct LibavOpening {
    InputAccess access;
    LibavLogLevel log_level = LibavLogLevel::Messages;
    int32_t stream = -1;  // the index of the video stream to decode; -1 for FFmpeg's choice
    // An image sequence (JPEG, TIFF, DPX, ...) comes with its files, found as for any sequence; it is
    // read through FFmpeg's image2 demuxer.
    std::optional<SequenceFiles> sequence;
    StopToken stop;  // ends a read that waits
};

class LibavInput final : public FrameInput {
public:
    // `decoder_threads` 0 lets the decoder choose.
    static Result<std::unique_ptr<LibavInput>> open(const std::string& path, const ColourReading& reading,
                                                    int32_t decoder_threads, const LibavOpening& opening = {});
    ~LibavInput() override;

    const std::string& name() const override { return name_; }
    const StreamTraits& traits() const override { return traits_; }
    std::optional<int64_t> frame_count() const override { return frame_count_; }
    // Every local file opened so far (a playlist's segments included) and every file a concat list names.
    std::vector<std::string> files() const override;
    void refuse_files(FileCheck check) override { check_ = std::move(check); }
    Result<bool> read(HostFrame& frame) override;
    Result<bool> skip() override;
    Result<int64_t> skip_to(int64_t count, const StopToken& stop) override;
    Result<std::unique_ptr<FrameConverter>> make_converter() override;
    Result<std::unique_ptr<CodedFrame>> read_coded() override;

private:
    LibavInput(std::string name, const LibavOpening& opening)
        : name_(std::move(name)), log_(opening.log_level, name_), access_(opening.access),
          sequence_(opening.sequence), stop_(opening.stop) {}
    Status open_stream(const ColourReading& reading, int32_t decoder_threads, int32_t stream);
    // The stream asked for, or FFmpeg's best.
    Status choose_stream(int32_t stream, const AVCodec*& decoder);
    Status open_format();
    // Every file libavformat opens, the input itself included, goes through here.
    static int open_nested(AVFormatContext* format, AVIOContext** io, const char* url, int flags,
                           AVDictionary** options);
    // Decodes the next frame into frame_; false at the end of the stream.
    Result<bool> decode();
    // The material's number of the decoded frame, from its timestamp.
    std::optional<int64_t> number_of_decoded() const;
    Failure failure(const std::string& what, int error) const;

    std::string name_;
    LibavLog log_;  // outlives the contexts, which may log as they are freed
    InputAccess access_;
    std::optional<SequenceFiles> sequence_;
    int64_t packets_read_ = 0;  // of the video stream, for a sequence's end
    std::vector<std::string> opened_;  // local files opened, in order, each once
    std::vector<std::string> listed_;  // the files a concat list names
    FileCheck check_;
    std::string refusal_;  // why check_ refused a file, for the message of the failing read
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
