/*
 * Decodes one video stream through FFmpeg's libraries and turns its pictures into host frames.
 * Opening settles the stream, decoder, colour, size and rate, then indexes files that can seek.
 * From there decode() feeds packets to the decoder until a wanted frame comes out, read_coded()
 * detaches it, and a LibavConverter, one to a thread, converts it. A seek only moves the demuxer
 * and sets wanted_; decode() drops the frames before it. Reading, skipping and seeking share the
 * decoder and the counters previous_ and counted_, so these calls must not overlap.
 */
#include "render/media/libav/libav_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "render/base/frame_limits.h"
#include "render/media/libav/libav_open_policy.h"
#include "render/media/libav/packet_index.h"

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

// Judges a format by its descriptor, not by a list of names. yuv420p10le passes: depth 10, two
// bytes a sample, no shift, planes 0, 1 and 2. NV12 fails because its chroma samples lie two bytes
// apart in a shared plane, and P010 because its values are shifted up by 6 bits.
std::optional<DirectLayout> direct_layout(AVPixelFormat pixel_format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(pixel_format);
    if (desc == nullptr) return std::nullopt;
    // Each of these flags rules out plain little-endian integer samples in memory: swapped bytes,
    // palette indices, packed bits, hardware surfaces, floats or a sensor mosaic.
    const uint64_t refused = AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                             AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BAYER;
    if ((desc->flags & refused) != 0) return std::nullopt;
    const bool alpha = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    // Alpha comes last in a descriptor, so leaving it out of the count keeps it out of the loop
    // below: yuva420p has four components and its first three are read.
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
        // Components are not always stored in their own order: gbrp keeps green first, so R, G and
        // B give planes 2, 0 and 1.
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
    // Each target is one that direct_layout() accepts. Anything deeper than 8 bits goes to 16, so
    // that 10 or 12-bit samples keep their precision. 4:2:0 and 4:2:2 keep their chroma layout;
    // other layouts, such as 4:1:1, are widened to 4:4:4, which loses no chroma sample.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(pixel_format);
    const bool deep = desc != nullptr && desc->comp[0].depth > 8;
    // A palette's entries are RGB: the picture goes through them, not through its indices.
    if (desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_PAL) != 0) return AV_PIX_FMT_GBRP;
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

// Here and in the lookups below, a tag with no counterpart gives nothing, which leaves it unset in
// the StreamColour handed to decide_colour().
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
    // The BT.601 and BT.2020 tags name the same curve as BT.709, so four tags share one entry.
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
    // Runs once at opening with the stream alone and, for HDR material still lacking a value,
    // again with the first decoded frame. A value that is not found leaves `metadata` as it was,
    // so the second run cannot erase what the first one found.
    const uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, nullptr);
    const auto* display = reinterpret_cast<const AVMasteringDisplayMetadata*>(data);
    if (display == nullptr && frame != nullptr) {
        if (const AVFrameSideData* side = av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
            display = reinterpret_cast<const AVMasteringDisplayMetadata*>(side->data);
        }
    }
    // The library flags primaries and luminance separately, while MasteringDisplay holds both, so
    // a record with one half missing is not used.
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
    // These older formats have the layout of their plain YUV namesakes and state full range by
    // their name alone, so the range tag may be unset beside them.
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
           format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

std::string ratio_text(AVRational ratio) { return std::to_string(ratio.num) + ":" + std::to_string(ratio.den); }

}  // namespace

LibavInput::~LibavInput() {
    // FFmpeg's free functions accept null, so an input whose opening failed midway is released
    // here too.
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
}

std::vector<std::string> LibavInput::files() const {
    std::vector<std::string> files;
    if (sequence_) files = sequence_->paths();
    std::error_code error;
    for (const std::vector<std::string>* paths : {static_cast<const std::vector<std::string>*>(&opened_), &listed_files_}) {
        for (const std::string& path : *paths) {
            // The error_code form keeps a path that is gone or unreadable from throwing; such a
            // path is left out, as are pipes and devices. A file may be in more than one of the
            // lists, so the result can hold a path twice.
            if (std::filesystem::is_regular_file(path, error)) files.push_back(path);
        }
    }
    return files;
}

Failure LibavInput::failure(const std::string& what, int error) const {
    // A file refused in open_nested() reaches the caller of the library as a bare error code, so
    // the stored reason is given instead. Callers that found the fault themselves pass 0, which
    // adds no library text.
    if (!refusal_.empty()) return Failure{refusal_};
    return Failure{name_ + ": " + what + (error < 0 ? ": " + error_text(error) : "")};
}

// libavformat calls this for the files it opens through io_open, so it can answer with an error
// code only. The reason for a refusal is left in refusal_, where failure(), open_format() and
// decode() look before they report the library's error.
int LibavInput::open_nested(AVFormatContext* format, AVIOContext** io, const char* url, int flags,
                            AVDictionary** options) {
    const auto& input = *static_cast<const LibavInput*>(format->opaque);
    const std::string path = local_path_of(url);
    if (!path.empty()) {
        if (input.check_) {
            const Status allowed = input.check_(path);
            if (!allowed.ok()) {
                input.refusal_ = allowed.error();
                return AVERROR(EPERM);
            }
        }
        // The index pass and rewind() open the same files again, so a path is added once.
        if (std::find(input.opened_.begin(), input.opened_.end(), path) == input.opened_.end()) {
            input.opened_.push_back(path);
        }
    }
    // What libavformat's own opener does: the whitelist of the input applies to every file it opens.
    AVDictionary* own = nullptr;
    // `own` serves when the caller passes no options. Otherwise it stays null, freeing it does
    // nothing, and the caller's dictionary remains the caller's.
    AVDictionary** used = options != nullptr ? options : &own;
    av_dict_set(used, "protocol_whitelist", format->protocol_whitelist, 0);
    const int opened = avio_open2(io, url, flags, &format->interrupt_callback, used);
    av_dict_free(&own);
    return opened;
}

Result<std::unique_ptr<LibavInput>> LibavInput::open(const std::string& path, const ColourReading& reading,
                                                     int32_t decoder_threads, const LibavOpening& opening) {
    std::unique_ptr<LibavInput> input(new LibavInput(path, opening));
    const Status opened = input->open_stream(reading, decoder_threads, opening.stream);
    if (!opened.ok()) return Failure{opened.error()};
    return input;
}

// Opens the container into `format`: the run's own format_, or the index's temporary context.
// After a failure the context may be null, as avformat_open_input() frees it, or still open when
// the stream layout could not be read. The owner closes it in both cases.
Status LibavInput::open_format(AVFormatContext*& format) const {
    format = avformat_alloc_context();
    if (format == nullptr) return failure("out of memory", AVERROR(ENOMEM));
    // A stop signal ends a read that waits (a slow device or network source).
    format->interrupt_callback.callback = [](void* token) {
        return static_cast<const StopToken*>(token)->stop_requested() ? 1 : 0;
    };
    // The context keeps bare pointers to this object while it is open, so the object must stay at
    // its address; open() holds it behind a unique_ptr.
    format->interrupt_callback.opaque = const_cast<StopToken*>(&stop_);
    format->opaque = const_cast<LibavInput*>(this);
    format->io_open = open_nested;
    // Only the run's own context speaks through its log; a second pass (the index) says nothing new.
    if (&format == &format_) const_cast<LibavLog&>(log_).route(format);
    AVDictionary* options = open_options(access_);
    const AVInputFormat* forced = nullptr;
    if (sequence_) {
        // The files found are the sequence: from its first number, read until its count (decode()).
        forced = av_find_input_format("image2");
        av_dict_set(&options, "pattern_type", "sequence", 0);
        av_dict_set(&options, "start_number", std::to_string(sequence_->first).c_str(), 0);
    }
    int error = avformat_open_input(&format, name_.c_str(), forced, &options);
    // The library leaves the options it did not use in the dictionary, so it is freed before the
    // error is looked at, on success and failure alike.
    av_dict_free(&options);
    if (error < 0) {
        // The most telling reason goes first. A refused file and a stop both surface as ordinary
        // library errors, and a playlist would otherwise be reported as no video file at all.
        if (!refusal_.empty()) return Failure{refusal_};
        if (stop_.stop_requested()) return failure("stopped", error);
        const std::string local = local_path_of(name_);
        const std::string list = access_.lists || local.empty() ? "" : list_format_of(local);
        if (!list.empty()) {
            return Failure{name_ + ": a playlist or list of other files (" + list +
                           "); vistrace-render reads such lists only with --allow-lists, which checks every "
                           "file they name"};
        }
        if (local.empty()) return failure("cannot open", error);
        return failure("not a video file FFmpeg's libraries read", error);
    }
    error = avformat_find_stream_info(format, nullptr);
    if (error < 0) return failure("cannot read the stream layout", error);
    // When a stream is already chosen, as for the index pass and rewind(), the others are
    // discarded straight away. A negative index leaves them all for choose_stream() to pick from.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != stream_index_ && stream_index_ >= 0) format->streams[i]->discard = AVDISCARD_ALL;
    }
    return Done{};
}

Status LibavInput::open_decoder(int32_t threads) {
    // Also replaces a decoder in use. The old one takes its reference frames and undelivered
    // pictures with it, so the caller must put the demuxer back to a key frame or the start before
    // sending more packets.
    avcodec_free_context(&codec_);
    codec_ = avcodec_alloc_context3(decoder_);
    if (codec_ == nullptr) return failure("out of memory", AVERROR(ENOMEM));
    log_.route(codec_);
    int error = avcodec_parameters_to_context(codec_, format_->streams[stream_index_]->codecpar);
    if (error < 0) return failure("cannot set up the decoder", error);
    codec_->thread_count = threads;
    // The decoder refuses a larger picture before allocating it, wherever in the stream it comes.
    codec_->max_pixels = int64_t{MAX_FRAME_WIDTH} * MAX_FRAME_HEIGHT;
    codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // A damaged frame is shown as the decoder concealed it, flagged, not dropped.
    codec_->flags |= AV_CODEC_FLAG_OUTPUT_CORRUPT;
    // Frame threads conceal damage otherwise than one thread does, and some
    // not at all: they stop at the first sign of it (decode() then goes on
    // with one thread), so every run shows the same frames.
    frame_threads_ = threads != 1;
    // A count of 0 lets FFmpeg choose its own number of threads, which is why anything but 1 is
    // treated as threaded.
    if (frame_threads_) codec_->err_recognition |= AV_EF_EXPLODE;
    error = avcodec_open2(codec_, decoder_, nullptr);
    if (error < 0) return failure(std::string("cannot open the ") + decoder_->name + " decoder", error);
    return Done{};
}

// Goes back to the first frame not yet given out, or to the one sought when that lies further on:
// with frame 41 given last and nothing later sought, it repositions to 42. Decoding on is ruled
// out because the new decoder holds no reference frames.
Status LibavInput::on_one_thread() {
    if (Status opened = open_decoder(1); !opened.ok()) return opened;
    return reposition(std::max(previous_ + 1, wanted_), false);
}

Status LibavInput::choose_stream(int32_t stream, const AVCodec*& decoder) {
    // A negative number leaves the choice to the library, which also finds the decoder. Its error
    // for a missing decoder is kept apart from the one for no video, so that the message names the
    // right cause.
    if (stream < 0) {
        stream_index_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream_index_ == AVERROR_STREAM_NOT_FOUND) return failure("holds no video stream", 0);
        if (stream_index_ < 0 || decoder == nullptr) return failure("no decoder for its video stream", stream_index_);
        return Done{};
    }
    std::string videos;
    // Collected before the check so that the message can offer the numbers that would work, such
    // as "0, 2".
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (format_->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        videos += (videos.empty() ? "" : ", ") + std::to_string(i);
    }
    const bool video = static_cast<unsigned>(stream) < format_->nb_streams &&
                       format_->streams[stream]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    if (!video) {
        return failure("--stream " + std::to_string(stream) + ": no video stream of that number; its video streams " +
                           (videos.empty() ? "are none" : "are " + videos),
                       0);
    }
    stream_index_ = stream;
    decoder = avcodec_find_decoder(format_->streams[stream]->codecpar->codec_id);
    if (decoder == nullptr) return failure("no decoder for its video stream " + std::to_string(stream), 0);
    return Done{};
}

// The order of the steps counts: the decoder needs the stream, the converter needs the final
// colour and picture format, and decoding a first frame needs the index and the clock, since both
// go into its facts.
Status LibavInput::open_stream(const ColourReading& reading, int32_t decoder_threads, int32_t chosen) {
    if (Status opened = open_format(format_); !opened.ok()) return opened;
    if (reads_a_list(*format_->iformat) && std::string_view(format_->iformat->name) == "concat") {
        listed_files_ = concat_entries(local_path_of(name_));
        // The concat demuxer opens its files on its own: each must be no list in turn, and allowed.
        for (const std::string& path : listed_files_) {
            if (const std::string list = list_format_of(path); !list.empty()) {
                return Failure{name_ + ": names " + path + ", a list in turn (" + list +
                               "); lists inside lists are not read"};
            }
        }
    }
    const AVCodec* decoder = nullptr;
    if (Status chose = choose_stream(chosen, decoder); !chose.ok()) return chose;
    const AVStream* stream = format_->streams[stream_index_];
    // open_format() ran before a stream was chosen, so the run's own context gets its discards
    // here. decode() compares each packet's stream all the same.
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (static_cast<int>(i) != stream_index_) format_->streams[i]->discard = AVDISCARD_ALL;
    }

    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (packet_ == nullptr || frame_ == nullptr) return failure("out of memory", AVERROR(ENOMEM));
    decoder_ = decoder;
    unreferenced_marked_ = decoder->id == AV_CODEC_ID_H264 || decoder->id == AV_CODEC_ID_MPEG2VIDEO ||
                           decoder->id == AV_CODEC_ID_MPEG1VIDEO;
    if (Status opened = open_decoder(decoder_threads); !opened.ok()) return opened;
    const AVCodecParameters& parameters = *stream->codecpar;
    if (parameters.width == 0 || parameters.height == 0) {
        return failure("its first picture does not decode, so its size is unknown", 0);
    }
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
    // Full range comes from the tag or from the pixel format's name. An explicit limited tag is
    // applied last and so wins over the name.
    if (parameters.color_range == AVCOL_RANGE_JPEG || full_range_format(pixel_format)) tagged.range = ColourRange::Full;
    if (parameters.color_range == AVCOL_RANGE_MPEG) tagged.range = ColourRange::Limited;
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(pixel_format);
    // Grey has one component, or two with alpha. A palette format also has one, but its entries
    // are colours, so it does not count as luma only.
    tagged.luma_only = description->nb_components <= 2 && (description->flags & AV_PIX_FMT_FLAG_PAL) == 0;
    traits_.colour = decide_colour(tagged, reading, parameters.height, ChromaLocation::Left);

    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    // Both parts must be positive, as the rate divides frame numbers into seconds later; a stream
    // that states no usable rate is taken at 25 frames a second.
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
    traits_.width = parameters.width;
    traits_.height = parameters.height;
    traits_.frame_rate = ratio_text(rate);
    const AVRational aspect = parameters.sample_aspect_ratio;
    traits_.aspect = aspect.num > 0 && aspect.den > 0 ? ratio_text(aspect) : "1:1";
    // The letter follows the field coded first, not the one displayed first, so TB counts as top.
    // Progressive and unknown orders both give 'p'.
    traits_.interlace = parameters.field_order == AV_FIELD_TT || parameters.field_order == AV_FIELD_TB   ? 't'
                        : parameters.field_order == AV_FIELD_BB || parameters.field_order == AV_FIELD_BT ? 'b'
                                                                                                        : 'p';
    std::optional<DirectLayout> layout = direct_layout(pixel_format);
    // A format that cannot be read as it stands is described by what it is repacked into, since
    // that is what the conversion receives.
    if (!layout) layout = direct_layout(repack_target(pixel_format));
    if (!layout) {
        return failure(std::string("pictures of pixel format ") + av_get_pix_fmt_name(pixel_format) + " cannot be read",
                       0);
    }
    PictureFormat format = layout->format;
    format.width = parameters.width;
    format.height = parameters.height;
    traits_.colour.family_rgb = format.family == ColourFamily::Rgb;
    traits_.colour.family_grey = format.family == ColourFamily::Grey;
    if (format.family != ColourFamily::Yuv) traits_.colour.host = HostColour::Bt601;
    if (format.family == ColourFamily::Yuv) apply_colour(traits_.colour, format);
    if (format.family == ColourFamily::Grey) format.range = traits_.colour.range;
    if (format.family == ColourFamily::Rgb) {
        // No matrix, but light and gamut to convert into the host's.
        format.transfer = traits_.colour.transfer;
        format.primaries = traits_.colour.primaries;
    }
    traits_.encoding =
        YcEncoding{.bit_depth = format.bit_depth, .range = traits_.colour.range, .levels = traits_.colour.levels};
    picture_ = format;
    // A field order given with the request replaces the stream's. It is also kept in field_order_,
    // so that converters apply it to every frame in place of the frame's own flag.
    if (reading.field_order) {
        field_order_ = reading.field_order;
        traits_.interlace = *reading.field_order;
    }
    picture_.interlaced = traits_.interlace == 't' || traits_.interlace == 'b';
    // A format the conversion cannot take is refused before the first frame.
    if (Result<HostConversion> check = HostConversion::create(picture_, traits_.colour.levels, traits_.colour.host);
        !check.ok()) {
        return failure(check.error(), 0);
    }
    // This one serves read(). A converter copies the picture format and colour when it is made, so
    // both must be final by now.
    Result<std::unique_ptr<FrameConverter>> converter = make_converter();
    if (!converter.ok()) return Failure{converter.error()};
    converter_ = std::move(converter.value());
    rate_ = av_q2d(rate);

    // Files that can seek are indexed: the index numbers the frames and finds them.
    const bool seekable = format_->pb != nullptr && (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0 &&
                          (format_->iformat->flags & AVFMT_NOFILE) == 0;
    if (seekable) {
        // The index is built from a second context that reads the file through by itself, which
        // leaves the run's own context at its first packets.
        AVFormatContext* pass = nullptr;
        const Status opened = open_format(pass);
        if (!opened.ok()) {
            // The context may still be open after a failure and belongs to no member, so it is
            // closed here.
            avformat_close_input(&pass);
            return opened;
        }
        // The demuxer's complaints about damage come again, and clearer, when it is decoded: the
        // pass's context is routed to no run, so they are not shown twice.
        Result<PacketIndex> index = PacketIndex::build(*pass, stream_index_, stop_);
        avformat_close_input(&pass);
        if (!index.ok()) return Failure{index.error()};
        index_ = std::move(index.value());
        // Twice the packets the duration holds frames for: fields coded as pictures of their own
        // (PAFF), which timestamps cannot number as frames; they are counted as they decode.
        const double expected = format_->duration > 0 ? static_cast<double>(format_->duration) / AV_TIME_BASE * av_q2d(rate) : 0;
        // 100 s at 25 frames a second expect 2500 frames; 5000 indexed packets exceed 3750, so
        // they are fields. Clips of 4 frames or fewer are left out, as a packet or two more would
        // tip the ratio.
        const bool fields = expected > 4 && static_cast<double>(index_->frame_count()) > 1.5 * expected;
        if (fields) index_->count_only();
        // An mp4/mov lists its frames in its index, which a file cut short still holds.
        const bool listing = std::string_view(format_->iformat->name).starts_with("mov");
        // With fields the number of frames is not known beforehand, so frame_count_ stays unset.
        if (!fields) {
            frame_count_ = index_->frame_count();
            // What the material claims to hold may exceed what can be read. If 90 frames are
            // indexed and a mov file lists 100, frame_count_ is 90 and listed_ is 100, and
            // note_end() warns of the difference. A picture cut off by the end of the file counts
            // as one listed.
            listed_ = std::max(index_->frame_count() + (index_->cut_off() ? 1 : 0), listing ? stream->nb_frames : 0);
        }
    } else if (sequence_) {
        // Every file of the sequence is a frame it lists: one that does not decode is a loss.
        frame_count_ = sequence_->count;
        listed_ = sequence_->count;
    } else if (stream->nb_frames > 0) {
        frame_count_ = stream->nb_frames;
    } else if (format_->duration > 0 && (format_->iformat->flags & AVFMT_NOTIMESTAMPS) == 0) {
        // An estimate from the container's length: 10.01 s at 30000/1001 give 300. Rounding takes
        // up the small error of the duration's microseconds.
        frame_count_ = static_cast<int64_t>(
            std::llround(static_cast<double>(format_->duration) / AV_TIME_BASE * av_q2d(rate)));
    }
    if (index_ && index_->timed() && index_->frame_count() > 1) {
        // Each frame's time is held against its number divided by the rate. At 25 frames a second
        // a step is 0.04 s, so one frame that is 0.01 s or more off makes the material variable.
        // The times are then shared with the traits in place of a constant rate.
        const double step = 1.0 / rate_, base = av_q2d(stream->time_base);
        auto times = std::make_shared<std::vector<double>>();
        bool constant = true;
        for (int64_t n = 0; n < index_->frame_count(); ++n) {
            times->push_back(static_cast<double>(index_->pts_of(n) - index_->pts_of(0)) * base);
            constant = constant && std::fabs(times->back() - static_cast<double>(n) * step) < step / 4;
        }
        if (!constant) traits_.variable_times = std::move(times);
    }
    // The stream's own timecode (mov/mp4 tmcd, MXF), or the container's.
    const AVDictionaryEntry* timecode = av_dict_get(stream->metadata, "timecode", nullptr, 0);
    if (timecode == nullptr) timecode = av_dict_get(format_->metadata, "timecode", nullptr, 0);
    // The nominal rate, unless it is a container's clock rather than a frame rate.
    const bool nominal = stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0 && av_q2d(stream->r_frame_rate) <= 120;
    // A nominal rate of 90000/1 is a clock and gives way to `rate`, while 30000/1001 is kept
    // exactly, as timecode counting needs it.
    const AVRational counted = nominal ? stream->r_frame_rate : rate;
    clock_ = TimecodeClock::make(counted.num, counted.den, timecode != nullptr ? timecode->value : "");
    read_light_metadata(*stream, nullptr, traits_.light);
    if (is_hdr(traits_.colour.transfer) && (!traits_.light.mastering || !traits_.light.content)) {
        // HEVC and AV1 carry it in the pictures: the first is decoded now and handed out first.
        Result<bool> first = decode();
        if (!first.ok()) return Failure{first.error()};
        // The frame stays in frame_ with its facts in decoded_, and the next read_coded() or
        // skip() takes it without decoding. Material with no frame leaves pending_ false, which is
        // no failure at opening.
        pending_ = first.value();
        if (pending_) read_light_metadata(*stream, frame_, traits_.light);
    }
    return Done{};
}

int64_t LibavInput::frame_at_seconds(double seconds) const {
    // Without timestamps for the frames, the constant rate is the only measure left.
    if (!index_ || !index_->timed() || index_->frame_count() == 0) return FrameInput::frame_at_seconds(seconds);
    const AVRational base = format_->streams[stream_index_]->time_base;
    // A hair over, so that a time printed from a frame's own time names that frame.
    const auto ticks = static_cast<int64_t>(std::floor(seconds / av_q2d(base) + 1e-3));
    // The time is counted in the stream's ticks from the first frame's timestamp, which need not
    // be 0. With a time base of 1/90000, 0.04 s are 3600 ticks; the index then finds the frame,
    // whatever the spacing of the frames.
    return index_->number_at(index_->pts_of(0) + ticks);
}

int64_t LibavInput::number_of_decoded() const {
    // The decoder's estimate stands in where a frame carries no timestamp. Without any timestamp
    // or a timed index, the frame simply takes the next number in the count.
    const int64_t pts = frame_->pts != AV_NOPTS_VALUE ? frame_->pts : frame_->best_effort_timestamp;
    return index_ && index_->timed() && pts != AV_NOPTS_VALUE ? index_->number_of(pts) : counted_;
}

// Moves previous_ and counted_ on as well as describing the frame, so it must run exactly once for
// a frame that is given out, in order.
FrameFacts LibavInput::facts_of_decoded(int64_t number) {
    FrameFacts facts;
    // Numbers only rise: a frame the index does not list follows the one before.
    facts.number = std::max(number, previous_ + 1);
    // With frame 41 given last, a frame numbered 45 has 3 missing before it. A frame numbered 41
    // again becomes 42 with none missing.
    facts.missing_before = facts.number - previous_ - 1;
    previous_ = facts.number;
    counted_ = facts.number + 1;
    const int64_t pts = frame_->pts != AV_NOPTS_VALUE ? frame_->pts : frame_->best_effort_timestamp;
    const bool timed = index_ && index_->timed() && pts != AV_NOPTS_VALUE;
    facts.seconds = timed ? static_cast<double>(pts - index_->pts_of(0)) * av_q2d(format_->streams[stream_index_]->time_base)
                          : static_cast<double>(facts.number) / rate_;
    if (clock_) facts.timecode = clock_->text(facts.number);
    // Two separate signs: the frame was marked corrupt, or the decoder met errors in it that it
    // could conceal.
    facts.damaged = (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame_->decode_error_flags != 0;
    return facts;
}

// On true the picture is in frame_ and its facts are in decoded_, and the caller takes them before
// the next call. The loop first asks the decoder for a frame and reads one packet only when the
// decoder wants input, so frames are collected as soon as they are ready.
Result<bool> LibavInput::decode() {
    // Set by reposition() for a frame past the end, where neither the demuxer nor the decoder was
    // moved.
    if (at_end_) return false;
    // Errors that follow one another without a frame; past this many the stream is taken as ended.
    constexpr int MOST_ERRORS = 1000;
    int errors = 0;
    while (true) {
        // Before the frame sought came out, a seek no longer wanted ends here.
        if (previous_ < wanted_ && seek_stop_.stop_requested()) {
            // Makes the next reposition() seek afresh, since frames before the abandoned target
            // may have been passed over undecoded.
            given_up_ = true;
            return Failure{name_ + ": frame " + std::to_string(wanted_) + " is no longer wanted"};
        }
        int error = avcodec_receive_frame(codec_, frame_);
        if (error == 0) {
            errors = 0;
            const int64_t number = number_of_decoded();
            // The frame sought may itself be missing, so the first one at or after it is taken: if
            // 100 does not decode, 101 is given out with one missing before it.
            if (number >= wanted_) {
                decoded_ = facts_of_decoded(number);
                return true;
            }
            // Before the frame sought: decoded only to reach it.
            previous_ = std::max(previous_, number);
            counted_ = number + 1;
            av_frame_unref(frame_);
            continue;
        }
        if (error == AVERROR_EOF) {
            note_end();
            return false;
        }
        if (error != AVERROR(EAGAIN)) {
            // Damage (the decoder's frame threads report it here, a single
            // thread when the packet is sent): what decodes after it goes on.
            if (error == AVERROR(ENOMEM)) return failure("cannot decode frame " + std::to_string(counted_), error);
            // A threaded decoder stops at the first damage. It is replaced by a single-threaded
            // one that starts again before the next frame due, and the loop goes on with that.
            // frame_threads_ is false from then on, so this happens at most once for an input.
            if (frame_threads_) {
                if (Status again = on_one_thread(); !again.ok()) return Failure{again.error()};
                continue;
            }
            if (++errors > MOST_ERRORS) return failure("cannot decode frame " + std::to_string(counted_), error);
            continue;
        }
        // The decoder asks for more input though the end was already signalled to it, so nothing
        // further will come.
        if (draining_) {
            note_end();
            return false;
        }
        // A sequence ends at its first missing number, where the demuxer would fail on the gap.
        error = sequence_ && packets_read_ >= sequence_->count ? AVERROR_EOF : av_read_frame(format_, packet_);
        if (error >= 0 && packet_->stream_index == stream_index_) ++packets_read_;
        if (error < 0) {
            if (!refusal_.empty()) return Failure{refusal_};
            if (error == AVERROR_EXIT && stop_.stop_requested()) return Failure{name_ + ": stopped"};
            // A read error ends the stream much as its real end does: the frames still inside the
            // decoder are given out, and the text is kept for the warning in note_end().
            if (error != AVERROR_EOF) read_error_ = error_text(error);
            draining_ = true;
            // A null packet tells the decoder that no more input follows, upon which it releases
            // the frames it holds back for reordering. It takes no packet after this until it is
            // flushed.
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        // The picture the end of the file cut short is not listed, so it is not decoded either.
        const bool cut_off = index_ && (packet_->flags & AV_PKT_FLAG_CORRUPT) != 0 &&
                             index_->is_cut_off(packet_->pts, packet_->dts);
        // For a packet that is not sent, `error` keeps the success of the read, so the checks
        // below pass it by.
        if (packet_->stream_index == stream_index_ && !cut_off) error = send_packet();
        av_packet_unref(packet_);
        if (error == AVERROR(ENOMEM)) return failure("cannot decode frame " + std::to_string(counted_), error);
        // One thread reports damage when the packet is sent, several may do so here or when a
        // frame is fetched; both places change over to one thread the same way. EAGAIN is no
        // damage and is not counted.
        if (error < 0 && error != AVERROR(EAGAIN) && frame_threads_) {
            if (Status again = on_one_thread(); !again.ok()) return Failure{again.error()};
            continue;
        }
        if (error < 0 && error != AVERROR(EAGAIN) && ++errors > MOST_ERRORS) {
            return failure("cannot decode frame " + std::to_string(counted_), error);
        }
    }
}

int LibavInput::send_packet() {
    // A frame shown before the one sought that no frame refers to is not decoded at all: the
    // codecs named mark such frames (H.264 non-reference pictures, MPEG-2 B pictures), so the
    // frames decoded come out the same. Not on one thread, which goes on after damage exactly
    // as a run from the start would.
    const bool passed_over = unreferenced_marked_ && frame_threads_ && index_ && index_->timed() &&
                             packet_->pts != AV_NOPTS_VALUE && wanted_ < index_->frame_count() &&
                             packet_->pts < index_->pts_of(wanted_);
    // Set again for each packet, so decoding is back to normal from the first packet at or past
    // the frame sought. The comparison is by presentation time, because packets come in decoding
    // order and a later packet may hold an earlier picture.
    codec_->skip_frame = passed_over ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    return avcodec_send_packet(codec_, packet_);
}

void LibavInput::note_end() {
    // The first early end is the one reported; seeking back and reaching the end again does not
    // replace it.
    if (!end_warning_.empty()) return;
    const int64_t listed = listed_;
    const int64_t last = previous_;
    // Nothing is said when reading ended without an error and every listed frame was reached. With
    // 100 listed and frame 89 given last, 90 is less than 100 and the warning names frame 89.
    if (read_error_.empty() && last + 1 >= listed) return;
    std::string where = last < 0 ? "before its first frame" : "after frame " + std::to_string(last);
    if (last >= 0 && clock_) where += " (" + clock_->text(last) + ")";
    end_warning_ = name_ + ": the stream ends early, " + where;
    if (last + 1 < listed) end_warning_ += " of the " + std::to_string(listed) + " frames it lists";
    if (!read_error_.empty()) end_warning_ += "; reading stopped: " + read_error_;
    end_warning_ += "; what was rendered is kept";
}

// Reads from where a seek landed up to the very key packet wanted, and sends it to the decoder, so
// decoding starts on a picture that needs no earlier one. False means the packet was not found and
// the caller tries another way; a stop is a failure.
Result<bool> LibavInput::start_at(const PacketIndex::KeyPacket& key) {
    while (true) {
        const int error = av_read_frame(format_, packet_);
        if (error < 0) {
            if (error == AVERROR_EXIT && stop_.stop_requested()) return Failure{name_ + ": stopped"};
            return false;
        }
        if (packet_->stream_index != stream_index_) {
            av_packet_unref(packet_);
            continue;
        }
        // Both timestamps must agree, as a seek may land on a different key frame from the one
        // asked for.
        if (packet_->pts == key.pts && packet_->dts == key.dts) {
            send_packet();
            av_packet_unref(packet_);
            return true;
        }
        // Decoding times rise through a stream, so a packet later than the key shows that the key
        // was missed. Where either has no decoding time, the search goes on to the end.
        const bool passed = packet_->dts != AV_NOPTS_VALUE && key.dts != AV_NOPTS_VALUE && packet_->dts > key.dts;
        av_packet_unref(packet_);
        if (passed) return false;
    }
}

Status LibavInput::rewind() {
    // The container is opened anew, not sought to its start, so this also works where the demuxer
    // cannot seek. Stream pointers taken from the old context are dead afterwards. The decoder is
    // kept and only flushed, and the counters go back to before frame 0; wanted_ is left for the
    // caller to set.
    avformat_close_input(&format_);
    if (Status opened = open_format(format_); !opened.ok()) return opened;
    avcodec_flush_buffers(codec_);
    draining_ = false;
    given_up_ = false;
    at_end_ = false;
    read_error_.clear();
    packets_read_ = 0;
    counted_ = 0;
    previous_ = -1;
    return Done{};
}

Status LibavInput::seek(int64_t number) {
    // The facts belong to the frame read before the seek, so they go at once. A number below 0
    // means the first frame.
    facts_.reset();
    return reposition(std::max<int64_t>(number, 0), true);
}

// Tries the cheapest way first: the frame already decoded, a seek by tick in an image sequence,
// decoding on, a key frame from the index, and last a fresh start. It gives out no frame itself;
// decode() drops what comes before wanted_. With may_decode_on false the decoder is new and has no
// references, so going on from here is not allowed.
Status LibavInput::reposition(int64_t number, bool may_decode_on) {
    // The frame decoded at opening is the one asked for, or is dropped.
    if (pending_ && may_decode_on && number == decoded_.number) return Done{};
    if (pending_) av_frame_unref(frame_);
    pending_ = false;
    // Past a known end nothing is moved, so a later seek back can still go on from the present
    // position. Without an index the end is found by decoding.
    if (frame_count_ && index_ && number >= *frame_count_) {
        at_end_ = true;
        return Done{};
    }
    at_end_ = false;
    const AVStream* stream = format_->streams[stream_index_];
    if (!index_ && (format_->iformat->flags & AVFMT_NOFILE) != 0 && number != counted_ &&
        stream->time_base.num > 0 && av_q2d(stream->time_base) * rate_ > 0.999 && av_q2d(stream->time_base) * rate_ < 1.001) {
        // An image sequence: one picture a tick, so its timestamp is its number.
        const int64_t at = (stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time) + number;
        // Lower bound, target and upper bound are the same tick, so the seek lands on that picture
        // or fails. With a start time of 5, frame 10 is sought at tick 15. A failure falls through
        // to counting frames.
        if (avformat_seek_file(format_, stream_index_, at, at, at, 0) >= 0) {
            avcodec_flush_buffers(codec_);
            draining_ = false;
            given_up_ = false;
            read_error_.clear();
            counted_ = number;
            // Nothing counts as missing between the old position and the new one.
            previous_ = number - 1;
            wanted_ = number;
            return Done{};
        }
    }
    if (!index_ || !index_->timed()) {
        // Frames are known only by their count: decode on, or again from the start.
        if (number < counted_ || draining_ || !may_decode_on) {
            if (Status rewound = rewind(); !rewound.ok()) return rewound;
        }
        wanted_ = number;
        return Done{};
    }
    // With frame 59 given last and frame 80 sought, a first key frame at 50 lies behind, so
    // decoding on is shorter. For frame 120 with a first key frame at 100, the jump saves decoding
    // the frames up to it.
    const std::vector<PacketIndex::KeyPacket> keys = index_->keys_before(number);
    // Decoding on is the way where no key frame lies between here and the frame.
    const int64_t here = index_->pts_of(std::clamp<int64_t>(counted_ - 1, 0, index_->frame_count() - 1));
    // A seek given up may have passed over frames before its own: those after it are sought again.
    if (may_decode_on && number >= counted_ && !draining_ && !given_up_ && (keys.empty() || keys.front().pts <= here)) {
        wanted_ = number;
        return Done{};
    }
    for (const PacketIndex::KeyPacket& key : keys) {
        const int64_t at = key.dts != AV_NOPTS_VALUE ? key.dts : key.pts;
        // Asks for a landing at or before the key packet, as start_at() can read forward to it but
        // not back. The second call is the library's older way to seek; when both fail, the next
        // key frame is tried.
        if (avformat_seek_file(format_, stream_index_, INT64_MIN, at, at, 0) < 0 &&
            av_seek_frame(format_, stream_index_, at, AVSEEK_FLAG_BACKWARD) < 0) {
            continue;
        }
        // The decoder still holds references and pictures from the old place, which would
        // otherwise come out as frames of the new one. Flushing also lets a drained decoder take
        // packets again.
        avcodec_flush_buffers(codec_);
        draining_ = false;
        given_up_ = false;
        read_error_.clear();
        Result<bool> started = start_at(key);
        if (!started.ok()) return Failure{started.error()};
        if (started.value()) {
            wanted_ = number;
            // Gaps are counted from the frame asked for.
            previous_ = number - 1;
            counted_ = number;
            return Done{};
        }
    }
    // The demuxer lands on none of the key frames: decode from the start.
    if (Status rewound = rewind(); !rewound.ok()) return rewound;
    wanted_ = number;
    return Done{};
}

Result<int64_t> LibavInput::skip_to(int64_t count, const StopToken&) {
    if (count <= 0) return int64_t{0};
    if (const Status sought = seek(count); !sought.ok()) return Failure{sought.error()};
    // reposition() sets at_end_ only where frame_count_ is known, so it may be read here.
    // Otherwise `count` is returned without proof that the material has that many frames, and the
    // next read finds out.
    if (at_end_) return *frame_count_;
    return count;
}

Result<bool> LibavInput::skip() {
    // The frame is decoded all the same, as later ones may refer to it; what is saved is the
    // conversion.
    Result<bool> got = pending_ ? Result<bool>(true) : decode();
    pending_ = false;
    if (!got.ok()) return got;
    facts_.reset();
    if (got.value()) {
        facts_ = decoded_;
        av_frame_unref(frame_);
    }
    return got;
}

namespace {

// A decoded frame, referenced.
struct LibavCodedFrame final : CodedFrame {
    // Null when memory runs out, which read_coded() checks before it moves a picture in.
    AVFrame* frame = av_frame_alloc();
    ~LibavCodedFrame() override { av_frame_free(&frame); }
};

// The conversion's picture format for a frame of `pixel_format` at its size, colour from `colour`.
std::optional<PictureFormat> picture_of(AVPixelFormat pixel_format, int32_t width, int32_t height,
                                        const PictureFormat& colour) {
    // Worked out for each frame, since a stream may change its size or pixel format midway. The
    // colour stays that of the stream's first format, and RGB keeps the full range that
    // direct_layout() gives it.
    std::optional<DirectLayout> layout = direct_layout(pixel_format);
    if (!layout) layout = direct_layout(repack_target(pixel_format));
    if (!layout) return std::nullopt;
    PictureFormat format = layout->format;
    format.width = width;
    format.height = height;
    if (format.family == ColourFamily::Yuv) {
        format.matrix = colour.matrix;
        format.range = colour.range;
        format.siting = colour.siting;
    }
    if (format.family == ColourFamily::Grey) format.range = colour.range;
    format.transfer = colour.transfer;
    format.primaries = colour.primaries;
    return format;
}

// Converts decoded frames for one thread. It has its own copies of the input's settings and its
// own scaler, repacking buffer and conversions, so converters can run side by side while the input
// decodes the next frame.
class LibavConverter final : public FrameConverter {
public:
    LibavConverter(std::string name, PictureFormat first, const ColourUse& colour, std::optional<char> field_order)
        : name_(std::move(name)), first_(first), colour_(colour), field_order_(field_order) {}
    ~LibavConverter() override {
        sws_freeContext(repack_);
        av_frame_free(&repacked_);
    }
    Status convert(CodedFrame& coded, HostFrame& frame) override;

private:
    Failure failure(const CodedFrame& coded, const std::string& what) const {
        return Failure{name_ + ": frame " + std::to_string(coded.facts ? coded.facts->number : 0) + " " + what};
    }
    // The conversion for pictures of `format`, made when the stream changes to it.
    Result<HostConversion*> conversion_for(const PictureFormat& format);

    std::string name_;
    PictureFormat first_;  // the stream's first format, colour included
    ColourUse colour_;
    // Set when the order was given at opening and holds for every frame; empty leaves each frame's
    // own flag to count.
    std::optional<char> field_order_;
    // Progressive and field-wise conversions of the current size.
    std::vector<HostConversion> conversions_;
    AVFrame* repacked_ = nullptr;  // for pixel formats the conversion cannot read directly
    SwsContext* repack_ = nullptr;
};

// Colour is left out because picture_of() fills it from the same first_ each time, so it cannot
// differ within one converter. Interlacing is compared, as a field-wise conversion is a different
// one.
bool same_picture(const PictureFormat& a, const PictureFormat& b) {
    return a.width == b.width && a.height == b.height && a.family == b.family && a.bit_depth == b.bit_depth &&
           a.chroma_shift_x == b.chroma_shift_x && a.chroma_shift_y == b.chroma_shift_y &&
           a.interlaced == b.interlaced;
}

// Material that mixes progressive and interlaced frames keeps one conversion of each and does not
// rebuild them at every change. The pointer leads into the vector, which the next call may shrink
// or grow, so it is for use at once.
Result<HostConversion*> LibavConverter::conversion_for(const PictureFormat& format) {
    for (HostConversion& conversion : conversions_) {
        if (same_picture(conversion.format(), format)) return &conversion;
    }
    // A new size or format drops the old size's conversions; the other field mode is kept.
    std::erase_if(conversions_, [&](const HostConversion& c) {
        return c.format().width != format.width || c.format().height != format.height ||
               c.format().family != format.family || c.format().bit_depth != format.bit_depth;
    });
    Result<HostConversion> made = HostConversion::create(format, colour_.levels, colour_.host);
    if (!made.ok()) return Failure{name_ + ": " + made.error()};
    conversions_.push_back(std::move(made.value()));
    return &conversions_.back();
}

Status LibavConverter::convert(CodedFrame& coded, HostFrame& frame) {
    // The cast relies on the frame having come from LibavInput::read_coded().
    const AVFrame* source = static_cast<LibavCodedFrame&>(coded).frame;
    const auto pixel_format = static_cast<AVPixelFormat>(source->format);
    std::optional<PictureFormat> format = picture_of(pixel_format, source->width, source->height, first_);
    // The size was checked at opening, but a later frame may bring another.
    if (!format || source->width < 1 || source->height < 1 || source->width > MAX_FRAME_WIDTH ||
        source->height > MAX_FRAME_HEIGHT) {
        return failure(coded, std::string("has pixel format ") + av_get_pix_fmt_name(pixel_format) + " at " +
                                  std::to_string(source->width) + "x" + std::to_string(source->height) +
                                  ", which cannot be read");
    }
    // An order given at opening decides alone: 'p' converts even flagged frames as progressive.
    // Otherwise either the stream or the frame itself is enough to make the conversion field-wise.
    format->interlaced = field_order_ ? *field_order_ != 'p' : first_.interlaced || source->interlaced_frame != 0;
    const std::optional<DirectLayout> direct = direct_layout(pixel_format);
    if (!direct) {
        const AVPixelFormat target = repack_target(pixel_format);
        // The buffer is reused from frame to frame and made again when the size or the target
        // format changes.
        if (repacked_ == nullptr || repacked_->width != source->width || repacked_->height != source->height ||
            repacked_->format != target) {
            av_frame_free(&repacked_);
            repacked_ = av_frame_alloc();
            if (repacked_ == nullptr) return failure(coded, "has no memory to convert into");
            repacked_->format = target;
            repacked_->width = source->width;
            repacked_->height = source->height;
            if (av_frame_get_buffer(repacked_, static_cast<int>(ZIMG_PLANE_ALIGNMENT)) < 0) {
                return failure(coded, "has no memory to convert into");
            }
        }
        // The context is kept while sizes and formats stay the same. The picture's size does not
        // change, so point sampling resamples no luma; it matters where the target has more chroma
        // samples than the source.
        repack_ = sws_getCachedContext(repack_, source->width, source->height, pixel_format, source->width,
                                       source->height, target, SWS_POINT, nullptr, nullptr, nullptr);
        if (repack_ == nullptr) {
            return failure(coded, std::string("has pixel format ") + av_get_pix_fmt_name(pixel_format) +
                                      ", which cannot be converted");
        }
        sws_scale(repack_, source->data, source->linesize, 0, source->height, repacked_->data, repacked_->linesize);
        source = repacked_;
    }
    Result<HostConversion*> conversion = conversion_for(*format);
    if (!conversion.ok()) return Failure{conversion.error()};
    // Looked up again because `source` may now be the repacked frame, whose planes are ordered
    // differently. It has a value here, as picture_of() went through the same lookup and gave a
    // format.
    const std::optional<DirectLayout> layout = direct_layout(static_cast<AVPixelFormat>(source->format));
    Planes planes;
    for (int32_t p = 0; p < format->plane_count(); ++p) {
        // Takes the planes in the conversion's order, Y, Cb, Cr or R, G, B: for gbrp the first one
        // is the frame's plane 2.
        const int plane = layout->planes[p];
        planes[static_cast<size_t>(p)] = Plane{source->data[plane], source->linesize[plane]};
    }
    conversion.value()->convert(planes, frame, wanted(format->width, format->height));
    return Done{};
}

}  // namespace

Result<std::unique_ptr<FrameConverter>> LibavInput::make_converter() {
    auto converter = std::make_unique<LibavConverter>(name_, picture_, traits_.colour, field_order_);
    // Passes on the rows wanted at this moment. A later convert_only() reaches converter_ and the
    // converters made after it, not this one, so callers set the rows before they make converters
    // for their threads.
    converter->convert_only(wanted_rows_);
    return std::unique_ptr<FrameConverter>(std::move(converter));
}

void LibavInput::convert_only(WantedRows rows) {
    wanted_rows_ = std::move(rows);
    converter_->convert_only(wanted_rows_);
}

Result<std::unique_ptr<CodedFrame>> LibavInput::read_coded() {
    // Cleared before decoding, so that facts() gives nothing after the end or a failure.
    facts_.reset();
    Result<bool> got = pending_ ? Result<bool>(true) : decode();
    pending_ = false;
    if (!got.ok()) return Failure{got.error()};
    if (!got.value()) return std::unique_ptr<CodedFrame>();
    auto coded = std::make_unique<LibavCodedFrame>();
    if (coded->frame == nullptr) return failure("out of memory", AVERROR(ENOMEM));
    // The reference moves and the picture is not copied. frame_ is empty again for the next
    // decode() while another thread converts this one.
    av_frame_move_ref(coded->frame, frame_);
    facts_ = decoded_;
    // The facts travel with the frame too, because facts_ changes with the next read, perhaps
    // before this frame is converted.
    coded->facts = decoded_;
    return std::unique_ptr<CodedFrame>(std::move(coded));
}

// Takes the same path as threaded readers, with the input's own converter, so both give the same
// pictures.
Result<bool> LibavInput::read(HostFrame& frame) {
    Result<std::unique_ptr<CodedFrame>> coded = read_coded();
    if (!coded.ok()) return Failure{coded.error()};
    if (!coded.value()) return false;
    const Status converted = converter_->convert(*coded.value(), frame);
    if (!converted.ok()) return Failure{converted.error()};
    return true;
}

}  // namespace vistrace
