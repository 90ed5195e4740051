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
#include "render/base/timecode.h"
#include "render/files/sequence_files.h"
#include "render/media/frame_input.h"
#include "render/media/input_access.h"
#include "render/media/libav/libav_log.h"
#include "render/media/libav/packet_index.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct AVCodec;
struct AVIOContext;
struct AVDictionary;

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
    StopToken seek_stop;  // gives up decoding towards a frame sought; the next read fails, and a seek starts again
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
    // Every local file opened so far (a playlist's segments included), every file a concat list
    // names and every file of an image sequence.
    std::vector<std::string> files() const override;
    void refuse_files(FileCheck check) override { check_ = std::move(check); }
    Result<bool> read(HostFrame& frame) override;
    Result<bool> skip() override;
    Result<int64_t> skip_to(int64_t count, const StopToken& stop) override;
    // Exact on every container: by the packet index to the key frame before,
    // decoding forward; where packets carry no presentation time, by
    // decoding from the start.
    Status seek(int64_t number) override;
    std::optional<FrameFacts> facts() const override { return facts_; }
    int64_t frame_at_seconds(double seconds) const override;
    std::optional<TimecodeClock> timecode_clock() const override { return clock_; }
    std::string warning() const override { return end_warning_; }
    bool damaged() const override { return !end_warning_.empty(); }
    Result<std::unique_ptr<FrameConverter>> make_converter() override;
    Result<std::unique_ptr<CodedFrame>> read_coded() override;
    void convert_only(WantedRows rows) override;

private:
    LibavInput(std::string name, const LibavOpening& opening)
        : name_(std::move(name)), log_(opening.log_level, name_), access_(opening.access),
          sequence_(opening.sequence), stop_(opening.stop), seek_stop_(opening.seek_stop) {}
    Status open_stream(const ColourReading& reading, int32_t decoder_threads, int32_t stream);
    // The stream asked for, or FFmpeg's best.
    Status choose_stream(int32_t stream, const AVCodec*& decoder);
    // Every file libavformat opens, the input itself included, goes through here.
    static int open_nested(AVFormatContext* format, AVIOContext** io, const char* url, int flags,
                           AVDictionary** options);
    // A decoder of `threads` threads (0 as many as it likes), in place of any before.
    Status open_decoder(int32_t threads);
    // After damage that frame threads met: one thread from the key frame before the next frame.
    Status on_one_thread();
    // Makes the next frame decoded `number`; by decoding on from here where
    // `may_decode_on` and no key frame lies between.
    Status reposition(int64_t number, bool may_decode_on);
    // Opens the demuxer on the file (again, for a rewind) with only the video stream read.
    Status open_format(AVFormatContext*& format) const;
    // Decodes the next frame numbered wanted_ or later into frame_, its
    // facts into decoded_; false at the end of the stream.
    Result<bool> decode();
    // Sends packet_ to the decoder, which passes over the frames before wanted_ that nothing refers to.
    int send_packet();
    // Reads packets up to `key` and sends it; false when the demuxer passed it.
    Result<bool> start_at(const PacketIndex::KeyPacket& key);
    // Back to the first packet, the decoder emptied.
    Status rewind();
    // The material's number of the decoded frame: by its timestamp in the index, or counted.
    int64_t number_of_decoded() const;
    FrameFacts facts_of_decoded(int64_t number);
    // The warning for a stream that ends before the frames its packets list.
    void note_end();
    Failure failure(const std::string& what, int error) const;

    std::string name_;
    LibavLog log_;  // outlives the contexts, which may log as they are freed
    InputAccess access_;
    std::optional<SequenceFiles> sequence_;
    int64_t packets_read_ = 0;  // of the video stream, for a sequence's end
    mutable std::vector<std::string> opened_;  // local files opened, in order, each once
    std::vector<std::string> listed_files_;    // the files a concat list names
    FileCheck check_;
    mutable std::string refusal_;  // why check_ refused a file, for the message of the failing read
    StopToken stop_;
    StopToken seek_stop_;
    bool given_up_ = false;  // a seek was given up: the decoder is somewhere short of the frame, which must be sought again
    StreamTraits traits_;
    std::optional<int64_t> frame_count_;
    int64_t listed_ = 0;  // frames the container lists, which a cut-off file lacks some of
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    const AVCodec* decoder_ = nullptr;
    bool frame_threads_ = false;  // the decoder may run frames on threads (and stops at damage)
    bool unreferenced_marked_ = false;  // the codec marks the frames no other frame refers to
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_index_ = -1;
    PictureFormat picture_;   // what the conversion reads, colour included
    std::optional<char> field_order_;  // the command line's, over the stream's
    std::optional<PacketIndex> index_;  // for files that can seek
    std::optional<TimecodeClock> clock_;
    double rate_ = 25;         // frames a second, for untimed frames
    bool draining_ = false;
    bool at_end_ = false;      // sought past the last frame
    bool pending_ = false;     // frame_ holds a frame decoded at opening (for HDR light metadata), not yet handed out
    std::string read_error_;   // why reading stopped before the end of the file, if it did
    int64_t wanted_ = 0;       // decoded frames numbered below are passed over (after a seek)
    int64_t counted_ = 0;      // the number of the next frame of a stream without timestamps
    int64_t previous_ = -1;    // the number of the last frame decoded
    FrameFacts decoded_;       // of frame_
    std::optional<FrameFacts> facts_;  // of the frame last read or skipped
    std::string end_warning_;
    std::unique_ptr<FrameConverter> converter_;  // for read()
    WantedRows wanted_rows_;                     // for every converter
};

}  // namespace vistrace
