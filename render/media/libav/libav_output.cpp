/*
 * Encodes converted host frames as H.264 or FFV1 and muxes them into the output target through its
 * descriptor. open only obtains the target; start sets up muxer and encoder at the first
 * write_converted, when the frame size is known. A converter from make_converter turns each host
 * frame into a planar YUV picture, write_converted gives it a timestamp, and encode carries
 * finished packets to the muxer, whose bytes leave through write_packet. Converter and encoder
 * both take their layout from encoded_picture, so the two agree. finish comes last, as it drains
 * the encoder and writes the trailer.
 */
#include "render/media/libav/libav_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace vistrace {

namespace {

std::string lower_extension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    // A dot followed by a slash belongs to a folder, so "/a.b/clip" has no extension; "Clip.MP4"
    // gives ".mp4", dot included.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

const char* container_of(const std::string& path) {
    const std::string extension = lower_extension(path);
    if (extension == ".mp4") return "mp4";
    if (extension == ".mkv") return "matroska";
    if (extension == ".mov") return "mov";
    // start passes no file name to libavformat either, so with null there is nothing to choose a
    // container by and start fails.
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
    // A write may take only part: if 40000 of 65536 bytes go out, the loop goes on with the other
    // 25536. The muxer is told either the full size or an error.
    while (left > 0) {
        const ssize_t done = ::write(descriptor, data, static_cast<size_t>(left));
        if (done < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure too, so the loop cannot spin without progress.
        if (done <= 0) return AVERROR(errno == 0 ? EIO : errno);
        data += done;
        left -= static_cast<int>(done);
    }
    return size;
}

int64_t seek_descriptor(void* opaque, int64_t offset, int whence) {
    const int descriptor = *static_cast<int*>(opaque);
    // libavformat asks for the size this way and expects the position unchanged, so it is noted,
    // the end is sought, and the position is put back.
    if (whence == AVSEEK_SIZE) {
        const off_t here = ::lseek(descriptor, 0, SEEK_CUR);
        const off_t end = ::lseek(descriptor, 0, SEEK_END);
        ::lseek(descriptor, here, SEEK_SET);
        return end < 0 ? AVERROR(errno) : end;
    }
    // AVSEEK_FORCE is a flag libavformat may add to `whence`; lseek would not know it.
    const off_t at = ::lseek(descriptor, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// Ticks a second of a variable-rate output's timestamps.
constexpr int VARIABLE_RATE_CLOCK = 90000;

// Reads "num:den", so "30000:1001" gives 30000/1001. Text without a colon, with parts that are not
// numbers, or with a part of zero or less gives 25/1, so the result can be inverted without a zero
// denominator. start uses it for the pixel aspect as well.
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

// What the encoder is handed: 4:2:0 8-bit for H.264, 4:4:4 for FFV1 (16-bit for deep input).
struct EncodedPicture {
    // The layout the conversion writes; it must describe the same planes as pixel_format, which is
    // what libavcodec is told.
    PictureFormat format;
    int pixel_format;
};

EncodedPicture encoded_picture(VideoCodec codec, const StreamTraits& traits, int32_t width, int32_t height) {
    EncodedPicture encoded{};
    encoded.format.width = width;
    encoded.format.height = height;
    encoded.format.range = ColourRange::Limited;
    if (codec == VideoCodec::Ffv1) {
        // A 10-bit input is carried in 16-bit samples, an 8-bit one stays at 8.
        const bool deep = traits.encoding.bit_depth > 8;
        encoded.format.bit_depth = deep ? 16 : 8;
        encoded.pixel_format = deep ? AV_PIX_FMT_YUV444P16 : AV_PIX_FMT_YUV444P;
    } else {
        // A shift of 1 halves a side: 1920x1080 luma goes with 960x540 chroma planes.
        encoded.format.chroma_shift_x = 1;
        encoded.format.chroma_shift_y = 1;
        encoded.format.siting = ChromaLocation::Left;
        encoded.pixel_format = AV_PIX_FMT_YUV420P;
    }
    return encoded;
}

// The input's matrix, transfer and primaries (its codes pass through the host unchanged).
void set_input_tags(const ColourUse& colour, AVCodecContext& codec) {
    // These switches have no default: a value without a case keeps the tag already in `codec`, so
    // the caller sets its defaults first.
    switch (colour.matrix) {
        case ColourMatrix::Bt601: codec.colorspace = AVCOL_SPC_SMPTE170M; break;
        case ColourMatrix::Bt709: codec.colorspace = AVCOL_SPC_BT709; break;
        case ColourMatrix::Bt2020: codec.colorspace = AVCOL_SPC_BT2020_NCL; break;
    }
    switch (colour.transfer) {
        case ColourTransfer::Bt709: codec.color_trc = AVCOL_TRC_BT709; break;
        case ColourTransfer::Pq: codec.color_trc = AVCOL_TRC_SMPTE2084; break;
        case ColourTransfer::Hlg: codec.color_trc = AVCOL_TRC_ARIB_STD_B67; break;
    }
    switch (colour.primaries) {
        case ColourPrimaries::Bt601: codec.color_primaries = AVCOL_PRI_SMPTE170M; break;
        case ColourPrimaries::Bt709: codec.color_primaries = AVCOL_PRI_BT709; break;
        case ColourPrimaries::Bt2020: codec.color_primaries = AVCOL_PRI_BT2020; break;
        case ColourPrimaries::P3: codec.color_primaries = AVCOL_PRI_SMPTE432; break;
        case ColourPrimaries::DciP3: codec.color_primaries = AVCOL_PRI_SMPTE431; break;
    }
}

}  // namespace

Failure LibavOutput::failure(const std::string& what, int error) const {
    // Only negative codes are libav errors; callers pass 0 when there is no code to explain, as
    // for an absent encoder.
    return Failure{name_ + ": " + what + (error < 0 ? ": " + error_text(error) : "")};
}

Result<std::unique_ptr<LibavOutput>> LibavOutput::open(OutputSet& outputs, const std::string& path,
                                                       const StreamTraits& traits, VideoCodec codec, int32_t threads) {
    // Checked before the target is opened, so a refused combination touches no output.
    if (codec == VideoCodec::Ffv1 && lower_extension(path) == ".mp4") {
        return Failure{path + ": FFV1 does not go into .mp4; name a .mkv or .mov file"};
    }
    Result<OutputTarget*> target = outputs.open(path, path);
    if (!target.ok()) return Failure{target.error()};
    return std::unique_ptr<LibavOutput>(new LibavOutput(*target.value(), traits, codec, threads));
}

LibavOutput::~LibavOutput() {
    // start may have stopped at any step; the libav free functions used here accept what was not
    // yet allocated.
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    if (format_ != nullptr) avformat_free_context(format_);
    if (io_ != nullptr) {
        // Freed through io_ because libavformat may have replaced the buffer it was given, and
        // avio_context_free leaves the buffer to its owner.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

// Runs once, from the first write_converted; the size given here is the encoder's for the whole
// output. On failure the parts already made stay in the members for the destructor.
Status LibavOutput::start(int32_t width, int32_t height) {
    // The libraries' own notes (x264's settings) are not the user's business; errors come back as messages.
    av_log_set_level(AV_LOG_ERROR);
    const char* container = container_of(name_);
    int error = avformat_alloc_output_context2(&format_, nullptr, container, nullptr);
    if (error < 0 || format_ == nullptr) return failure("cannot set up the container", error);

    constexpr int IO_BUFFER = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER));
    // A direct target gets no seek callback, which also decides the fragmented layout chosen
    // below.
    const bool seekable = !target_.direct();
    // Kept in a member because the I/O context holds its address and write_packet reads it at each
    // call.
    descriptor_ = target_.descriptor();
    io_ = avio_alloc_context(buffer, IO_BUFFER, 1, &descriptor_, nullptr, write_packet,
                             seekable ? seek_descriptor : nullptr);
    if (buffer == nullptr || io_ == nullptr) return failure("out of memory", AVERROR(ENOMEM));
    io_->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    format_->pb = io_;
    // Tells libavformat that the I/O context is the caller's, to be neither opened nor closed by
    // the muxer.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;

    const bool ffv1 = codec_choice_ == VideoCodec::Ffv1;
    // libx264 is asked for by name, since the default H.264 encoder of a libavcodec build may be
    // another one; that default is the fallback. FFV1 has none.
    const AVCodec* encoder = ffv1 ? avcodec_find_encoder(AV_CODEC_ID_FFV1) : avcodec_find_encoder_by_name("libx264");
    if (encoder == nullptr) encoder = ffv1 ? nullptr : avcodec_find_encoder(AV_CODEC_ID_H264);
    if (encoder == nullptr) return failure(std::string("no ") + (ffv1 ? "FFV1" : "H.264") + " encoder in libavcodec", 0);
    AVStream* stream = avformat_new_stream(format_, nullptr);
    codec_ = avcodec_alloc_context3(encoder);
    packet_ = av_packet_alloc();
    if (stream == nullptr || codec_ == nullptr || packet_ == nullptr) {
        return failure("out of memory", AVERROR(ENOMEM));
    }

    if (!ffv1) {
        // The results are not checked: an H.264 encoder without these options goes on with its own
        // settings.
        av_opt_set(codec_->priv_data, "preset", "fast", 0);
        av_opt_set(codec_->priv_data, "crf", "18", 0);
    }
    const EncodedPicture picture = encoded_picture(codec_choice_, traits_, width, height);
    codec_->pix_fmt = static_cast<AVPixelFormat>(picture.pixel_format);
    codec_->chroma_sample_location = ffv1 ? AVCHROMA_LOC_UNSPECIFIED : AVCHROMA_LOC_LEFT;
    // The constant-rate time base is the inverse of this: 30000/1001 frames a second give ticks of
    // 1001/30000 s, so a timestamp there is simply a frame count.
    const AVRational rate = rate_of(traits_.frame_rate);
    codec_->width = width;
    codec_->height = height;
    // Variable-rate input keeps its times, on a clock fine enough for any of them.
    codec_->time_base = traits_.variable_times ? AVRational{1, VARIABLE_RATE_CLOCK} : av_inv_q(rate);
    codec_->framerate = rate;
    const AVRational aspect = rate_of(traits_.aspect);
    // "0:0" is caught here because rate_of would turn it into 25/1; it becomes square pixels
    // instead.
    codec_->sample_aspect_ratio = traits_.aspect == "0:0" ? AVRational{1, 1} : aspect;
    if (traits_.interlace == 't' || traits_.interlace == 'b') {
        codec_->field_order = traits_.interlace == 't' ? AV_FIELD_TT : AV_FIELD_BB;
        // Coded by field, as the source was.
        if (!ffv1) codec_->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    }
    // The host's pictures are BT.601; the transfer is the same curve for SD and HD.
    codec_->colorspace = AVCOL_SPC_SMPTE170M;
    // Matches the limited range that encoded_picture asks of the conversion; set_input_tags leaves
    // it alone.
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->color_trc = AVCOL_TRC_BT709;
    codec_->color_primaries = height > SD_MAX_HEIGHT ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    // Comes after the defaults above so that the input's tags replace them, and before the encoder
    // opens, which reads them.
    if (traits_.keeps_input_colour) set_input_tags(traits_.colour, *codec_);
    codec_->thread_count = threads_;
    // Such containers keep the codec's headers once, outside the packets. The flag must be set
    // before avcodec_open2, which then puts them in the extradata that is copied to the stream
    // next.
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    error = avcodec_open2(codec_, encoder, nullptr);
    if (error < 0) return failure(std::string("cannot open the ") + encoder->name + " encoder", error);
    error = avcodec_parameters_from_context(stream->codecpar, codec_);
    if (error < 0) return failure("cannot set up the stream", error);
    // Only a wish: avformat_write_header may choose another time base for the stream, which is why
    // encode rescales each packet.
    stream->time_base = codec_->time_base;
    stream->avg_frame_rate = rate;

    AVDictionary* options = nullptr;
    // A pipe cannot take the index at the end: fragments carry it.
    if (!seekable) av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    error = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (error < 0) return failure("cannot write the header", error);

    return Done{};
}

// Sends one frame and writes every packet that is ready, which may be none, since the encoder can
// hold frames back to reorder them. A null frame starts the drain, after which no more frames can
// be sent.
Status LibavOutput::encode(AVFrame* frame) {
    int error = avcodec_send_frame(codec_, frame);
    if (error < 0) return failure("cannot encode frame " + std::to_string(written_), error);
    AVStream* stream = format_->streams[0];
    while (true) {
        error = avcodec_receive_packet(codec_, packet_);
        // EAGAIN means the encoder wants another frame, EOF that the drain is complete; both are a
        // normal end here.
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return Done{};
        if (error < 0) return failure("cannot encode frame " + std::to_string(written_), error);
        // With a 1/25 encoder clock and a 1/1000 stream clock, timestamp 3 becomes 120.
        av_packet_rescale_ts(packet_, codec_->time_base, stream->time_base);
        packet_->stream_index = 0;
        // Takes over the packet's data and leaves packet_ blank, ready for the next receive.
        error = av_interleaved_write_frame(format_, packet_);
        if (error < 0) return Failure{name_ + ": cannot write: " + error_text(error)};
    }
}

namespace {

struct LibavFrame final : ConvertedFrame {
    // Null when the allocation fails, which convert checks before it uses the frame.
    AVFrame* frame = av_frame_alloc();
    ~LibavFrame() override { av_frame_free(&frame); }
};

// Turns host frames into pictures the encoder accepts. It holds its own copies of the name and
// traits, so it does not depend on the LibavOutput that made it, and keeps one conversion from
// frame to frame.
class LibavConverter final : public OutputConverter {
public:
    LibavConverter(std::string name, VideoCodec codec, StreamTraits traits)
        : name_(std::move(name)), codec_(codec), traits_(std::move(traits)) {}

    // `spare` is either null or a frame from a converter of this class, as it is cast without a
    // check. Ownership passes in with it and out with the result; on failure after the cast the
    // frame is freed.
    Result<std::unique_ptr<ConvertedFrame>> convert(const HostFrame& picture,
                                                    std::unique_ptr<ConvertedFrame> spare) override {
        if (codec_ == VideoCodec::H264 && (picture.width() % 2 != 0 || picture.height() % 2 != 0)) {
            // 4:2:0 needs even sizes; x264 refuses odd ones.
            return Failure{name_ + ": H.264 4:2:0 needs an even width and height, the frames are " +
                           std::to_string(picture.width()) + "x" + std::to_string(picture.height()) +
                           "; use --codec ffv1 with a .mkv file"};
        }
        const EncodedPicture encoded = encoded_picture(codec_, traits_, picture.width(), picture.height());
        // Built for the first frame and again only when the size changes; otherwise the earlier
        // conversion is used again.
        if (!conversion_ || conversion_->format().width != picture.width() ||
            conversion_->format().height != picture.height()) {
            Result<OutputConversion> conversion = OutputConversion::create(encoded.format, traits_.encoding.levels);
            if (!conversion.ok()) return Failure{name_ + ": " + conversion.error()};
            conversion_.emplace(std::move(conversion.value()));
        }
        // A spare the encoder no longer holds keeps its buffers, so a frame of the same size allocates nothing.
        std::unique_ptr<LibavFrame> converted(spare ? static_cast<LibavFrame*>(spare.release()) : new LibavFrame);
        AVFrame* frame = converted->frame;
        if (frame == nullptr) return Failure{name_ + ": out of memory"};
        // av_frame_is_writable is false while the encoder still refers to the buffers. Such a
        // frame drops its reference and gets new buffers, so a picture waiting to be encoded is
        // not overwritten.
        const bool reusable = frame->buf[0] != nullptr && frame->format == encoded.pixel_format &&
                              frame->width == picture.width() && frame->height == picture.height() &&
                              av_frame_is_writable(frame) != 0;
        if (!reusable) {
            av_frame_unref(frame);
            frame->format = encoded.pixel_format;
            frame->width = picture.width();
            frame->height = picture.height();
            if (av_frame_get_buffer(frame, static_cast<int>(ZIMG_PLANE_ALIGNMENT)) < 0) {
                return Failure{name_ + ": out of memory"};
            }
        }
        WritablePlanes planes;
        // linesize is the distance between rows and may exceed the row's width because of the
        // alignment.
        for (size_t p = 0; p < 3; ++p) planes[p] = WritablePlane{frame->data[p], frame->linesize[p]};
        conversion_->convert(picture, planes);
        return std::unique_ptr<ConvertedFrame>(std::move(converted));
    }

private:
    std::string name_;
    VideoCodec codec_;
    StreamTraits traits_;
    std::optional<OutputConversion> conversion_;
};

}  // namespace

std::unique_ptr<OutputConverter> LibavOutput::make_converter() const {
    return std::make_unique<LibavConverter>(name_, codec_choice_, traits_);
}

// `converted` must come from make_converter's converters, as the cast is unchecked. The first call
// also opens the encoder at that frame's size.
Status LibavOutput::write_converted(int32_t number, ConvertedFrame& converted) {
    AVFrame* frame = static_cast<LibavFrame&>(converted).frame;
    if (format_ == nullptr) {
        const Status started = start(frame->width, frame->height);
        if (!started.ok()) return started;
    }
    // Frames keep their places in time: the source's times, or their numbers at the constant rate.
    if (!first_number_) first_number_ = number;
    // Gaps survive: if the first frame is number 100, number 103 gets timestamp 3.
    const int64_t from_first = int64_t{number} - *first_number_;
    // Null for a constant rate. Otherwise it holds seconds by frame number: a first frame at 0.5
    // and this one at 1.25 give 0.75 * 90000 = 67500 ticks.
    const std::vector<double>* times = traits_.variable_times.get();
    frame->pts = times != nullptr && static_cast<size_t>(number) < times->size()
                     ? std::llround(((*times)[static_cast<size_t>(number)] -
                                     (*times)[static_cast<size_t>(*first_number_)]) * VARIABLE_RATE_CLOCK)
                     : from_first;
    // Set on each picture, in step with the field order start gave the encoder; a reused frame
    // would otherwise keep old flags.
    frame->interlaced_frame = traits_.interlace == 't' || traits_.interlace == 'b';
    frame->top_field_first = traits_.interlace == 't';
    const Status encoded = encode(frame);
    if (!encoded.ok()) return encoded;
    // Counted only after success, so messages from encode number the failing frame from 0 in order
    // of writing, not by the source's number.
    ++written_;
    return Done{};
}

Status LibavOutput::finish() {
    if (finished_) return Done{};
    // Set before the work, so the drain and trailer are attempted once only.
    finished_ = true;
    // With no frame written, start never ran: there is no header to close and only the target is
    // finished.
    if (format_ != nullptr) {
        // The encoder's held frames must reach the muxer before the trailer, which closes the
        // file's index.
        const Status drained = encode(nullptr);
        if (!drained.ok()) return drained;
        const int error = av_write_trailer(format_);
        if (error < 0) return Failure{name_ + ": cannot write: " + error_text(error)};
        // Pushes out what is left in the 65536-byte buffer; a failed write shows up in io_->error
        // rather than as a return value.
        avio_flush(io_);
        if (io_->error < 0) return Failure{name_ + ": cannot write: " + error_text(io_->error)};
    }
    // Reached only when everything above succeeded; an earlier failure returns without finishing
    // the target.
    return target_.finish();
}

}  // namespace vistrace
