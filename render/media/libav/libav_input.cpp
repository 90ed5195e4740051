#include "render/media/libav/libav_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <filesystem>

#include "render/base/frame_limits.h"

namespace vistrace {

namespace {

std::string error_text(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// The layout of a pixel format the conversion reads as it stands: planar,
// one sample per element, each colour component in a plane of its own.
struct DirectLayout {
    PictureFormat format;
    int planes[3];  // the frame's plane for Y, Cb, Cr (or R, G, B)
};

std::optional<DirectLayout> direct_layout(AVPixelFormat pixel_format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(pixel_format);
    if (desc == nullptr) return std::nullopt;
    const uint64_t refused = AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                             AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BAYER;
    if ((desc->flags & refused) != 0) return std::nullopt;
    const bool alpha = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    const int colours = desc->nb_components - (alpha ? 1 : 0);
    if (colours != 1 && colours != 3) return std::nullopt;
    // Grey in a plane of its own is planar whatever the flag says.
    if ((desc->flags & AV_PIX_FMT_FLAG_PLANAR) == 0 && desc->nb_components != 1) return std::nullopt;
    DirectLayout layout{};
    const int depth = desc->comp[0].depth;
    if (depth < 8 || depth > 16) return std::nullopt;
    const int bytes = depth > 8 ? 2 : 1;
    for (int c = 0; c < colours; ++c) {
        const AVComponentDescriptor& comp = desc->comp[c];
        if (comp.depth != depth || comp.step != bytes || comp.shift != 0 || comp.offset != 0) return std::nullopt;
        for (int other = 0; other < c; ++other) {
            if (layout.planes[other] == comp.plane) return std::nullopt;
        }
        layout.planes[c] = comp.plane;
    }
    PictureFormat& format = layout.format;
    format.bit_depth = depth;
    if (colours == 1) {
        format.family = ColourFamily::Grey;
    } else if ((desc->flags & AV_PIX_FMT_FLAG_RGB) != 0) {
        format.family = ColourFamily::Rgb;
        format.range = ColourRange::Full;
    } else {
        format.family = ColourFamily::Yuv;
        format.chroma_shift_x = desc->log2_chroma_w;
        format.chroma_shift_y = desc->log2_chroma_h;
    }
    return layout;
}

// The planar format a frame of `pixel_format` is repacked into when the conversion cannot read it directly.
AVPixelFormat repack_target(AVPixelFormat pixel_format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(pixel_format);
    const bool deep = desc != nullptr && desc->comp[0].depth > 8;
    if (desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0) return deep ? AV_PIX_FMT_GBRP16LE : AV_PIX_FMT_GBRP;
    if (desc != nullptr && desc->nb_components <= 2) return deep ? AV_PIX_FMT_GRAY16LE : AV_PIX_FMT_GRAY8;
    if (desc != nullptr && desc->log2_chroma_w == 1 && desc->log2_chroma_h == 1) {
        return deep ? AV_PIX_FMT_YUV420P16LE : AV_PIX_FMT_YUV420P;
    }
    if (desc != nullptr && desc->log2_chroma_w == 1 && desc->log2_chroma_h == 0) {
        return deep ? AV_PIX_FMT_YUV422P16LE : AV_PIX_FMT_YUV422P;
    }
    return deep ? AV_PIX_FMT_YUV444P16LE : AV_PIX_FMT_YUV444P;
}

std::optional<ColourMatrix> matrix_of(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT709: return ColourMatrix::Bt709;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return ColourMatrix::Bt601;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return ColourMatrix::Bt2020;
        default: return std::nullopt;
    }
}

std::optional<ColourTransfer> transfer_of(AVColorTransferCharacteristic transfer) {
    switch (transfer) {
        case AVCOL_TRC_BT709:
        case AVCOL_TRC_SMPTE170M:
        case AVCOL_TRC_BT2020_10:
        case AVCOL_TRC_BT2020_12: return ColourTransfer::Bt709;
        case AVCOL_TRC_SMPTE2084: return ColourTransfer::Pq;
        case AVCOL_TRC_ARIB_STD_B67: return ColourTransfer::Hlg;
        default: return std::nullopt;
    }
}

std::optional<ColourPrimaries> primaries_of(AVColorPrimaries primaries) {
    switch (primaries) {
        case AVCOL_PRI_BT709: return ColourPrimaries::Bt709;
        case AVCOL_PRI_BT470BG:
        case AVCOL_PRI_SMPTE170M:
        case AVCOL_PRI_SMPTE240M: return ColourPrimaries::Bt601;
        case AVCOL_PRI_BT2020: return ColourPrimaries::Bt2020;
        case AVCOL_PRI_SMPTE432: return ColourPrimaries::P3;
        case AVCOL_PRI_SMPTE431: return ColourPrimaries::DciP3;
        default: return std::nullopt;
    }
}

MasteringDisplay mastering_display_of(const AVMasteringDisplayMetadata& data) {
    // FFmpeg orders the primaries red, green, blue.
    return MasteringDisplay{av_q2d(data.display_primaries[0][0]), av_q2d(data.display_primaries[0][1]),
                            av_q2d(data.display_primaries[1][0]), av_q2d(data.display_primaries[1][1]),
                            av_q2d(data.display_primaries[2][0]), av_q2d(data.display_primaries[2][1]),
                            av_q2d(data.white_point[0]),          av_q2d(data.white_point[1]),
                            av_q2d(data.min_luminance),           av_q2d(data.max_luminance)};
}

// The light metadata of the container's stream and of a decoded frame (where
// HEVC and AV1 carry it), the container's first.
void read_light_metadata(const AVStream& stream, const AVFrame* frame, LightMetadata& metadata) {
    const uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, nullptr);
    const auto* display = reinterpret_cast<const AVMasteringDisplayMetadata*>(data);
    if (display == nullptr && frame != nullptr) {
        if (const AVFrameSideData* side = av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
            display = reinterpret_cast<const AVMasteringDisplayMetadata*>(side->data);
        }
    }
    if (display != nullptr && display->has_primaries && display->has_luminance) {
        metadata.mastering = mastering_display_of(*display);
    }
    data = av_stream_get_side_data(&stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, nullptr);
    const auto* level = reinterpret_cast<const AVContentLightMetadata*>(data);
    if (level == nullptr && frame != nullptr) {
        if (const AVFrameSideData* side = av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)) {
            level = reinterpret_cast<const AVContentLightMetadata*>(side->data);
        }
    }
    if (level != nullptr) {
        metadata.content = ContentLightLevel{static_cast<int32_t>(level->MaxCLL), static_cast<int32_t>(level->MaxFALL)};
    }
}

std::optional<ChromaLocation> siting_of(AVChromaLocation location) {
    switch (location) {
        case AVCHROMA_LOC_LEFT: return ChromaLocation::Left;
        case AVCHROMA_LOC_CENTER: return ChromaLocation::Centre;
        case AVCHROMA_LOC_TOPLEFT: return ChromaLocation::TopLeft;
        case AVCHROMA_LOC_TOP: return ChromaLocation::Top;
        case AVCHROMA_LOC_BOTTOMLEFT: return ChromaLocation::BottomLeft;
        case AVCHROMA_LOC_BOTTOM: return ChromaLocation::Bottom;
        default: return std::nullopt;
    }
}

bool full_range_format(AVPixelFormat format) {
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
           format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

std::string ratio_text(AVRational ratio) { return std::to_string(ratio.num) + ":" + std::to_string(ratio.den); }

}  // namespace

LibavInput::~LibavInput() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
}

std::vector<std::string> LibavInput::files() const {
    std::error_code error;
    if (!std::filesystem::is_regular_file(name_, error)) return {};
    return {name_};
}

Failure LibavInput::failure(const std::string& what, int error) const {
    return Failure{name_ + ": " + what + (error < 0 ? ": " + error_text(error) : "")};
}

Result<std::unique_ptr<LibavInput>> LibavInput::open(const std::string& path, const ColourReading& reading,
                                                     int32_t decoder_threads, const StopToken& stop) {
    std::unique_ptr<LibavInput> input(new LibavInput(path, stop));
    const Status opened = input->open_stream(reading, decoder_threads);
    if (!opened.ok()) return Failure{opened.error()};
    return input;
}

Status LibavInput::open_stream(const ColourReading& reading, int32_t decoder_threads) {
    // The library's own lines would repeat what the messages below say, less clearly.
    av_log_set_level(AV_LOG_QUIET);
    format_ = avformat_alloc_context();
    if (format_ == nullptr) return failure("out of memory", AVERROR(ENOMEM));
    // A stop request ends a read that waits (a slow device or network source).
    format_->interrupt_callback.callback = [](void* token) {
        return static_cast<const StopToken*>(token)->stop_requested() ? 1 : 0;
    };
    format_->interrupt_callback.opaque = &stop_;
    int error = avformat_open_input(&format_, name_.c_str(), nullptr, nullptr);
    if (error < 0) return failure("not a video file FFmpeg's libraries read", error);
    error = avformat_find_stream_info(format_, nullptr);
    if (error < 0) return failure("cannot read the stream layout", error);
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* decoder = nullptr;
    stream_index_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream_index_ == AVERROR_STREAM_NOT_FOUND) return failure("holds no video stream", 0);
    if (stream_index_ < 0 || decoder == nullptr) return failure("no decoder for its video stream", stream_index_);
    const AVStream* stream = format_->streams[stream_index_];
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (static_cast<int>(i) != stream_index_) format_->streams[i]->discard = AVDISCARD_ALL;
    }

    codec_ = avcodec_alloc_context3(decoder);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (codec_ == nullptr || packet_ == nullptr || frame_ == nullptr) return failure("out of memory", AVERROR(ENOMEM));
    error = avcodec_parameters_to_context(codec_, stream->codecpar);
    if (error < 0) return failure("cannot set up the decoder", error);
    codec_->thread_count = decoder_threads;
    codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    error = avcodec_open2(codec_, decoder, nullptr);
    if (error < 0) return failure(std::string("cannot open the ") + decoder->name + " decoder", error);

    const AVCodecParameters& parameters = *stream->codecpar;
    if (parameters.width < 1 || parameters.height < 1 || parameters.width > MAX_FRAME_WIDTH ||
        parameters.height > MAX_FRAME_HEIGHT) {
        return failure("its pictures are " + std::to_string(parameters.width) + "x" +
                           std::to_string(parameters.height) + "; the renderer takes 1x1 to " +
                           std::to_string(MAX_FRAME_WIDTH) + "x" + std::to_string(MAX_FRAME_HEIGHT),
                       0);
    }
    const auto pixel_format = static_cast<AVPixelFormat>(parameters.format);
    if (av_pix_fmt_desc_get(pixel_format) == nullptr) return failure("its pixel format is unknown", 0);
    StreamColour tagged{matrix_of(parameters.color_space), std::nullopt, siting_of(parameters.chroma_location),
                        transfer_of(parameters.color_trc), primaries_of(parameters.color_primaries)};
    if (parameters.color_range == AVCOL_RANGE_JPEG || full_range_format(pixel_format)) tagged.range = ColourRange::Full;
    if (parameters.color_range == AVCOL_RANGE_MPEG) tagged.range = ColourRange::Limited;
    traits_.colour = decide_colour(tagged, reading, parameters.height, ChromaLocation::Left);

    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
    traits_.width = parameters.width;
    traits_.height = parameters.height;
    traits_.frame_rate = ratio_text(rate);
    const AVRational aspect = parameters.sample_aspect_ratio;
    traits_.aspect = aspect.num > 0 && aspect.den > 0 ? ratio_text(aspect) : "1:1";
    traits_.interlace = parameters.field_order == AV_FIELD_TT || parameters.field_order == AV_FIELD_TB   ? 't'
                        : parameters.field_order == AV_FIELD_BB || parameters.field_order == AV_FIELD_BT ? 'b'
                                                                                                        : 'p';
    pixel_format_ = pixel_format;
    std::optional<DirectLayout> layout = direct_layout(pixel_format);
    if (!layout) {
        repack_format_ = repack_target(pixel_format);
        layout = direct_layout(static_cast<AVPixelFormat>(repack_format_));
        if (!layout) return failure(std::string("pictures of pixel format ") + av_get_pix_fmt_name(pixel_format) +
                                        " cannot be read", 0);
    }
    PictureFormat format = layout->format;
    format.width = parameters.width;
    format.height = parameters.height;
    traits_.colour.family_rgb = format.family == ColourFamily::Rgb;
    traits_.colour.family_grey = format.family == ColourFamily::Grey;
    if (format.family != ColourFamily::Yuv) traits_.colour.host = HostColour::Bt601;
    if (format.family == ColourFamily::Yuv) apply_colour(traits_.colour, format);
    if (format.family == ColourFamily::Rgb) {
        // No matrix, but light and gamut to convert into the host's.
        format.transfer = traits_.colour.transfer;
        format.primaries = traits_.colour.primaries;
    }
    traits_.encoding =
        YcEncoding{.bit_depth = format.bit_depth, .range = traits_.colour.range, .levels = traits_.colour.levels};
    picture_ = format;
    Result<std::unique_ptr<FrameConverter>> converter = make_converter();
    if (!converter.ok()) return Failure{converter.error()};
    converter_ = std::move(converter.value());

    if (stream->nb_frames > 0) {
        frame_count_ = stream->nb_frames;
    } else if (format_->duration > 0 && (format_->iformat->flags & AVFMT_NOTIMESTAMPS) == 0) {
        frame_count_ = static_cast<int64_t>(
            std::llround(static_cast<double>(format_->duration) / AV_TIME_BASE * av_q2d(rate)));
    }
    read_light_metadata(*stream, nullptr, traits_.light);
    if (is_hdr(traits_.colour.transfer) && (!traits_.light.mastering || !traits_.light.content)) {
        // HEVC and AV1 carry it in the pictures: the first is decoded now and handed out first.
        Result<bool> first = decode();
        if (!first.ok()) return Failure{first.error()};
        pending_ = first.value();
        if (pending_) read_light_metadata(*stream, frame_, traits_.light);
    }
    return Done{};
}

Result<bool> LibavInput::decode() {
    while (true) {
        int error = avcodec_receive_frame(codec_, frame_);
        if (error == 0) return true;
        if (error == AVERROR_EOF) return false;
        if (error != AVERROR(EAGAIN)) return failure("cannot decode frame " + std::to_string(next_number_), error);
        error = av_read_frame(format_, packet_);
        if (error == AVERROR_EOF) {
            if (draining_) return false;
            draining_ = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (error < 0) return failure("cannot read frame " + std::to_string(next_number_), error);
        if (packet_->stream_index == stream_index_) error = avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
        if (error < 0 && error != AVERROR(EAGAIN) && error != AVERROR_INVALIDDATA) {
            return failure("cannot decode frame " + std::to_string(next_number_), error);
        }
    }
}

std::optional<int64_t> LibavInput::number_of_decoded() const {
    const AVStream* stream = format_->streams[stream_index_];
    const int64_t timestamp = frame_->best_effort_timestamp;
    if (timestamp == AV_NOPTS_VALUE) return std::nullopt;
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const AVRational rate = av_d2q(av_q2d(stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate
                                                                          : stream->r_frame_rate),
                                   1 << 20);
    if (rate.num <= 0) return std::nullopt;
    return av_rescale_q_rnd(timestamp - start, stream->time_base, av_inv_q(rate),
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

Result<bool> LibavInput::skip() {
    if (pending_) {
        pending_ = false;
        ++next_number_;
        return true;
    }
    Result<bool> got = decode();
    if (got.ok() && got.value()) ++next_number_;
    return got;
}

Result<int64_t> LibavInput::skip_to(int64_t count, const StopToken& stop) {
    const AVStream* stream = format_->streams[stream_index_];
    const bool seekable = count > 0 && next_number_ == 0 && format_->pb != nullptr &&
                          (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0 &&
                          (format_->iformat->flags & AVFMT_NOTIMESTAMPS) == 0 && stream->avg_frame_rate.num > 0;
    if (seekable) {
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        const int64_t target = start + av_rescale_q(count, av_inv_q(stream->avg_frame_rate), stream->time_base);
        if (av_seek_frame(format_, stream_index_, target, AVSEEK_FLAG_BACKWARD) >= 0) {
            pending_ = false;  // the first frame, decoded at opening
            avcodec_flush_buffers(codec_);
            draining_ = false;
            // Decode from the key frame before the target up to the target.
            while (true) {
                Result<bool> got = decode();
                if (!got.ok()) return Failure{got.error()};
                if (!got.value()) return FrameInput::skip_to(0, stop);  // the material ends before
                const std::optional<int64_t> number = number_of_decoded();
                if (!number) break;  // no timestamps after all: read from the start
                if (*number >= count) {
                    pending_ = true;
                    next_number_ = count;
                    return count;
                }
            }
            av_seek_frame(format_, stream_index_, start, AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(codec_);
            draining_ = false;
        }
    }
    return FrameInput::skip_to(count, stop);
}

namespace {

// A decoded frame, referenced, with its number in the material.
struct LibavCodedFrame final : CodedFrame {
    AVFrame* frame = av_frame_alloc();
    int64_t number = 0;
    ~LibavCodedFrame() override { av_frame_free(&frame); }
};

class LibavConverter final : public FrameConverter {
public:
    LibavConverter(std::string name, int pixel_format, int repack_format, HostConversion conversion)
        : name_(std::move(name)), pixel_format_(pixel_format), repack_format_(repack_format),
          conversion_(std::move(conversion)) {}
    ~LibavConverter() override {
        sws_freeContext(repack_);
        av_frame_free(&repacked_);
    }
    Status convert(CodedFrame& coded, HostFrame& frame) override;

private:
    Failure failure(int64_t number, const std::string& what) const {
        return Failure{name_ + ": frame " + std::to_string(number) + " " + what};
    }

    std::string name_;
    int pixel_format_;
    int repack_format_;
    HostConversion conversion_;
    AVFrame* repacked_ = nullptr;  // for pixel formats the conversion cannot read directly
    SwsContext* repack_ = nullptr;
};

Status LibavConverter::convert(CodedFrame& coded, HostFrame& frame) {
    const auto& decoded = static_cast<LibavCodedFrame&>(coded);
    const AVFrame* source = decoded.frame;
    const auto pixel_format = static_cast<AVPixelFormat>(source->format);
    if (pixel_format != pixel_format_) {
        return failure(decoded.number, std::string("has pixel format ") + av_get_pix_fmt_name(pixel_format) +
                                           " where the stream began with " +
                                           av_get_pix_fmt_name(static_cast<AVPixelFormat>(pixel_format_)));
    }
    const PictureFormat& format = conversion_.format();
    if (source->width != format.width || source->height != format.height) {
        return failure(decoded.number, "is " + std::to_string(source->width) + "x" + std::to_string(source->height) +
                                           " where the stream began " + std::to_string(format.width) + "x" +
                                           std::to_string(format.height) + "; the renderer takes one size per run");
    }
    if (repack_format_ >= 0) {
        if (repacked_ == nullptr) {
            repacked_ = av_frame_alloc();
            if (repacked_ == nullptr) return failure(decoded.number, "has no memory to convert into");
            repacked_->format = repack_format_;
            repacked_->width = format.width;
            repacked_->height = format.height;
            if (av_frame_get_buffer(repacked_, static_cast<int>(ZIMG_PLANE_ALIGNMENT)) < 0) {
                return failure(decoded.number, "has no memory to convert into");
            }
        }
        repack_ = sws_getCachedContext(repack_, format.width, format.height, pixel_format, format.width, format.height,
                                       static_cast<AVPixelFormat>(repack_format_), SWS_POINT, nullptr, nullptr,
                                       nullptr);
        if (repack_ == nullptr) {
            return failure(decoded.number, std::string("has pixel format ") + av_get_pix_fmt_name(pixel_format) +
                                               ", which cannot be converted");
        }
        sws_scale(repack_, source->data, source->linesize, 0, format.height, repacked_->data, repacked_->linesize);
        source = repacked_;
    }
    const std::optional<DirectLayout> layout = direct_layout(static_cast<AVPixelFormat>(source->format));
    Planes planes;
    for (int32_t p = 0; p < format.plane_count(); ++p) {
        const int plane = layout->planes[p];
        planes[static_cast<size_t>(p)] = Plane{source->data[plane], source->linesize[plane]};
    }
    conversion_.convert(planes, frame);
    return Done{};
}

}  // namespace

Result<std::unique_ptr<FrameConverter>> LibavInput::make_converter() {
    Result<HostConversion> conversion = HostConversion::create(picture_, traits_.colour.levels, traits_.colour.host);
    if (!conversion.ok()) return failure(conversion.error(), 0);
    return std::unique_ptr<FrameConverter>(
        std::make_unique<LibavConverter>(name_, pixel_format_, repack_format_, std::move(conversion.value())));
}

Result<std::unique_ptr<CodedFrame>> LibavInput::read_coded() {
    if (!pending_) {
        Result<bool> got = decode();
        if (!got.ok()) return Failure{got.error()};
        if (!got.value()) return std::unique_ptr<CodedFrame>();
    }
    pending_ = false;
    auto coded = std::make_unique<LibavCodedFrame>();
    if (coded->frame == nullptr) return failure("out of memory", AVERROR(ENOMEM));
    av_frame_move_ref(coded->frame, frame_);
    coded->number = next_number_++;
    return std::unique_ptr<CodedFrame>(std::move(coded));
}

Result<bool> LibavInput::read(HostFrame& frame) {
    Result<std::unique_ptr<CodedFrame>> coded = read_coded();
    if (!coded.ok()) return Failure{coded.error()};
    if (!coded.value()) return false;
    const Status converted = converter_->convert(*coded.value(), frame);
    if (!converted.ok()) return Failure{converted.error()};
    return true;
}

}  // namespace vistrace
