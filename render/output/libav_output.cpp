/*
 * Encodes host pictures as H.264 or FFV1 and muxes them into MP4, MOV or Matroska through the
 * output target's descriptor. open() only checks the choice and takes the target; the first
 * write() calls start(), which sets up muxer, encoder and conversion for that picture's size. Each
 * picture is converted into one reused frame and passed to encode(), which writes whatever packets
 * are ready. finish() has to follow the last picture, since it drains the encoder and writes the
 * trailer; the destructor only frees memory.
 */
#include "render/output/libav_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace {

std::string lower_extension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    // A slash after the last dot means the dot belongs to a directory: "out.d/clip" has no
    // extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Gives libavformat's muxer name, or null for an extension this output does not handle; writes()
// relies on that null.
const char* container_of(const std::string& path) {
    const std::string extension = lower_extension(path);
    if (extension == ".mp4") return "mp4";
    if (extension == ".mkv") return "matroska";
    if (extension == ".mov") return "mov";
    return nullptr;
}

std::string error_text(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// The muxer writes through the target's descriptor.
int write_packet(void* opaque, uint8_t* data, int size) {
    const int descriptor = *static_cast<int*>(opaque);
    int left = size;
    // write() may accept only part of the data, so the loop goes on until the whole packet is out;
    // an interrupted call is simply repeated.
    while (left > 0) {
        const ssize_t done = ::write(descriptor, data, static_cast<size_t>(left));
        if (done < 0 && errno == EINTR) continue;
        // EIO stands in when errno is 0, because AVERROR(0) would read as no error.
        if (done <= 0) return AVERROR(errno == 0 ? EIO : errno);
        data += done;
        left -= static_cast<int>(done);
    }
    return size;
}

int64_t seek_descriptor(void* opaque, int64_t offset, int whence) {
    const int descriptor = *static_cast<int*>(opaque);
    // libavformat asks for the size here, not for a move, so the current position is noted first
    // and restored after the jump to the end.
    if (whence == AVSEEK_SIZE) {
        const off_t here = ::lseek(descriptor, 0, SEEK_CUR);
        const off_t end = ::lseek(descriptor, 0, SEEK_END);
        ::lseek(descriptor, here, SEEK_SET);
        return end < 0 ? AVERROR(errno) : end;
    }
    // AVSEEK_FORCE is a libavformat flag mixed into `whence`; lseek() does not know it, so it is
    // masked off.
    const off_t at = ::lseek(descriptor, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// Reads a "num:den" rate, so "30000:1001" becomes 30000/1001. Text without a colon, numbers that
// stoi() rejects and values that are not positive, such as "0:1", all fall back to 25 frames a
// second.
AVRational rate_of(const std::string& text) {
    const size_t colon = text.find(':');
    AVRational rate{25, 1};
    if (colon != std::string::npos) {
        try {
            rate = AVRational{std::stoi(text.substr(0, colon)), std::stoi(text.substr(colon + 1))};
        } catch (const std::exception&) {
            rate = AVRational{25, 1};
        }
    }
    return rate.num > 0 && rate.den > 0 ? rate : AVRational{25, 1};
}

}  // namespace

bool LibavOutput::writes(const std::string& path) { return container_of(path) != nullptr; }

// The libav text is added only for a negative code; callers with no such code pass 0.
Failure LibavOutput::failure(const std::string& what, int error) const {
    return Failure{name_ + ": " + what + (error < 0 ? ": " + error_text(error) : "")};
}

Result<std::unique_ptr<LibavOutput>> LibavOutput::open(OutputSet& outputs, const std::string& path,
                                                       const StreamTraits& traits, VideoCodec codec, int32_t threads) {
    // Checked before the target is opened, so a refused combination opens no output.
    if (codec == VideoCodec::Ffv1 && lower_extension(path) == ".mp4") {
        return Failure{path + ": FFV1 does not go into .mp4; name a .mkv or .mov file"};
    }
    Result<OutputTarget*> target = outputs.open(path, path);
    if (!target.ok()) return Failure{target.error()};
    return std::unique_ptr<LibavOutput>(new LibavOutput(*target.value(), traits, codec, threads));
}

LibavOutput::~LibavOutput() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    if (format_ != nullptr) avformat_free_context(format_);
    if (io_ != nullptr) {
        // The buffer is freed through the context, not through the pointer first allocated, since
        // libavformat may have replaced it. The format context does not free a custom I/O context,
        // hence the separate step.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

Status LibavOutput::start(int32_t width, int32_t height) {
    // The libraries' own notes (x264's settings) are not the user's business; errors come back as messages.
    av_log_set_level(AV_LOG_ERROR);
    const char* container = container_of(name_);
    int error = avformat_alloc_output_context2(&format_, nullptr, container, nullptr);
    if (error < 0 || format_ == nullptr) return failure("cannot set up the container", error);

    constexpr int IO_BUFFER = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER));
    const bool seekable = !target_.direct();
    // Kept in a member because the I/O callbacks hold its address for as long as io_ is in use.
    descriptor_ = target_.descriptor();
    io_ = avio_alloc_context(buffer, IO_BUFFER, 1, &descriptor_, nullptr, write_packet,
                             seekable ? seek_descriptor : nullptr);
    if (buffer == nullptr || io_ == nullptr) return failure("out of memory", AVERROR(ENOMEM));
    io_->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    format_->pb = io_;
    // Tells libavformat that the I/O context belongs to the caller.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;

    const bool ffv1 = codec_choice_ == VideoCodec::Ffv1;
    const AVCodec* encoder = ffv1 ? avcodec_find_encoder(AV_CODEC_ID_FFV1) : avcodec_find_encoder_by_name("libx264");
    // H.264 prefers libx264 and settles for any other H.264 encoder in the library; FFV1 has no
    // second choice.
    if (encoder == nullptr) encoder = ffv1 ? nullptr : avcodec_find_encoder(AV_CODEC_ID_H264);
    if (encoder == nullptr) return failure(std::string("no ") + (ffv1 ? "FFV1" : "H.264") + " encoder in libavcodec", 0);
    AVStream* stream = avformat_new_stream(format_, nullptr);
    codec_ = avcodec_alloc_context3(encoder);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (stream == nullptr || codec_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
        return failure("out of memory", AVERROR(ENOMEM));
    }

    PictureFormat picture;
    picture.width = width;
    picture.height = height;
    picture.range = ColourRange::Limited;
    // Only FFV1 keeps extra depth: a 10-bit input goes out as 16-bit 4:4:4, while the H.264 branch
    // uses an 8-bit format.
    const bool deep = traits_.encoding.bit_depth > 8;
    if (ffv1) {
        picture.bit_depth = deep ? 16 : 8;
        codec_->pix_fmt = deep ? AV_PIX_FMT_YUV444P16 : AV_PIX_FMT_YUV444P;
    } else {
        // 4:2:0 needs even sizes; x264 refuses odd ones.
        if (width % 2 != 0 || height % 2 != 0) {
            return failure("H.264 4:2:0 needs an even width and height, the frames are " + std::to_string(width) +
                               "x" + std::to_string(height) + "; use --codec ffv1 with a .mkv file",
                           0);
        }
        // A shift of 1 halves the chroma size each way: 1920x1080 luma has 960x540 chroma.
        picture.chroma_shift_x = 1;
        picture.chroma_shift_y = 1;
        picture.siting = ChromaLocation::Left;
        codec_->pix_fmt = AV_PIX_FMT_YUV420P;
        codec_->chroma_sample_location = AVCHROMA_LOC_LEFT;
        av_opt_set(codec_->priv_data, "preset", "fast", 0);
        av_opt_set(codec_->priv_data, "crf", "18", 0);
    }
    Result<OutputConversion> conversion = OutputConversion::create(picture, traits_.encoding.levels);
    if (!conversion.ok()) return failure(conversion.error(), 0);
    conversion_.emplace(std::move(conversion.value()));

    const AVRational rate = rate_of(traits_.frame_rate);
    codec_->width = width;
    codec_->height = height;
    // One tick lasts one frame, so timestamps are plain frame counts; at 30000/1001 a tick is
    // 1001/30000 of a second.
    codec_->time_base = av_inv_q(rate);
    codec_->framerate = rate;
    codec_->sample_aspect_ratio = AVRational{1, 1};
    // The host's pictures are BT.601; the transfer is the same curve for SD and HD.
    codec_->colorspace = AVCOL_SPC_SMPTE170M;
    // Must agree with the limited range given to the conversion above, or players would scale the
    // levels wrongly.
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->color_trc = AVCOL_TRC_BT709;
    codec_->color_primaries = height > SD_MAX_HEIGHT ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    codec_->thread_count = threads_;
    // Such containers keep the codec's setup data in their header, and the encoder has to know
    // this before it is opened.
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    error = avcodec_open2(codec_, encoder, nullptr);
    if (error < 0) return failure(std::string("cannot open the ") + encoder->name + " encoder", error);
    // Copied after the encoder is opened, because opening fills in the setup data that the muxer
    // needs.
    error = avcodec_parameters_from_context(stream->codecpar, codec_);
    if (error < 0) return failure("cannot set up the stream", error);
    // Only a request: writing the header may change the stream's time base, which is why encode()
    // rescales each packet.
    stream->time_base = codec_->time_base;
    stream->avg_frame_rate = rate;

    AVDictionary* options = nullptr;
    // A pipe cannot take the index at the end: fragments carry it.
    if (!seekable) av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    error = avformat_write_header(format_, &options);
    // Options the muxer did not take remain in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (error < 0) return failure("cannot write the header", error);

    frame_->format = codec_->pix_fmt;
    frame_->width = width;
    frame_->height = height;
    error = av_frame_get_buffer(frame_, static_cast<int>(ZIMG_PLANE_ALIGNMENT));
    if (error < 0) return failure("out of memory", error);
    return Done{};
}

// Sends one frame and writes every packet the encoder has ready, which may be none or several. A
// null frame starts the final drain.
Status LibavOutput::encode(AVFrame* frame) {
    int error = avcodec_send_frame(codec_, frame);
    if (error < 0) return failure("cannot encode frame " + std::to_string(written_), error);
    AVStream* stream = format_->streams[0];
    while (true) {
        error = avcodec_receive_packet(codec_, packet_);
        // EAGAIN means the encoder wants another frame, EOF that it is fully drained; both are
        // normal ends.
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return Done{};
        if (error < 0) return failure("cannot encode frame " + std::to_string(written_), error);
        // With a codec tick of 1001/30000 s and a stream tick of 1/30000 s, timestamp 2 becomes
        // 2002.
        av_packet_rescale_ts(packet_, codec_->time_base, stream->time_base);
        packet_->stream_index = 0;
        // This call takes over the packet's data and leaves packet_ blank, ready for the next
        // receive.
        error = av_interleaved_write_frame(format_, packet_);
        if (error < 0) return Failure{name_ + ": cannot write: " + error_text(error)};
    }
}

Status LibavOutput::write(int32_t, const HostFrame& picture) {
    if (format_ == nullptr) {
        const Status started = start(picture.width(), picture.height());
        if (!started.ok()) return started;
    }
    // The encoder may still hold a reference to the previous picture's buffers. This call then
    // gives the frame new ones, so the plane pointers have to be read after it.
    int error = av_frame_make_writable(frame_);
    if (error < 0) return failure("out of memory", error);
    WritablePlanes planes;
    for (size_t p = 0; p < 3; ++p) planes[p] = WritablePlane{frame_->data[p], frame_->linesize[p]};
    conversion_->convert(picture, planes);
    // Timestamps come from the count of frames written, not from the number passed in.
    frame_->pts = written_;
    const Status encoded = encode(frame_);
    if (!encoded.ok()) return encoded;
    ++written_;
    return Done{};
}

Status LibavOutput::finish() {
    if (finished_) return Done{};
    finished_ = true;
    // With no picture written there is no muxer to close, and only the target is finished.
    if (format_ != nullptr) {
        const Status drained = encode(nullptr);
        if (!drained.ok()) return drained;
        const int error = av_write_trailer(format_);
        if (error < 0) return Failure{name_ + ": cannot write: " + error_text(error)};
        // avio_flush() returns no status, so a failure in this last write shows only in the
        // context's error field.
        avio_flush(io_);
        if (io_->error < 0) return Failure{name_ + ": cannot write: " + error_text(io_->error)};
    }
    return target_.finish();
}
