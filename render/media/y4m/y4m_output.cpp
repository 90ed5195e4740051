/*
 * Turns host pictures into 4:4:4 Y4M frames and writes them to an output target. The work is split
 * in two: a converter from make_converter() builds a complete frame in memory, marker included,
 * and write_converted() only sends those bytes out. The stream header waits for the first
 * converted frame, which carries the picture size. A finished frame can be handed back to the
 * converter as a spare, so that its buffer is used again.
 */
#include "render/media/y4m/y4m_output.h"

#include <cstring>
#include <memory>

#include "render/media/y4m/y4m_format.h"

namespace vistrace {

namespace {

constexpr char FRAME_MARKER[] = "FRAME\n";

}  // namespace

// Holds the target by reference, so the target must outlive this output; the traits are copied.
Y4mOutput::Y4mOutput(OutputTarget& target, const StreamTraits& traits, int32_t bit_depth)
    : target_(target), name_(target.label()), traits_(traits), bit_depth_(bit_depth) {}

Result<std::unique_ptr<Y4mOutput>> Y4mOutput::open(OutputSet& outputs, const std::string& path,
                                                   const StreamTraits& traits, int32_t bit_depth) {
    Result<OutputTarget*> target = outputs.open(path, path == "-" ? "standard output" : path);
    if (!target.ok()) return Failure{target.error()};
    if (target.value()->stream() == nullptr) return target.value()->write_error();
    return std::unique_ptr<Y4mOutput>(new Y4mOutput(*target.value(), traits, bit_depth));
}

namespace {

// Carries its own size because write_converted() takes the header's width and height from the
// first frame.
struct Y4mFrame final : ConvertedFrame {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;  // the FRAME marker and the planes
};

class Y4mConverter final : public OutputConverter {
public:
    Y4mConverter(std::string name, ColourRange range, LevelMapping levels, int32_t bit_depth)
        : name_(std::move(name)), range_(range), levels_(levels), bit_depth_(bit_depth) {}

    Result<std::unique_ptr<ConvertedFrame>> convert(const HostFrame& picture,
                                                    std::unique_ptr<ConvertedFrame> spare) override {
        // The conversion and its planes are built for the first picture and again only when the
        // size changes, so a steady stream pays for the setup once.
        if (!conversion_ || conversion_->format().width != picture.width() ||
            conversion_->format().height != picture.height()) {
            PictureFormat format;
            format.width = picture.width();
            format.height = picture.height();
            format.bit_depth = bit_depth_;
            format.range = range_;
            Result<OutputConversion> conversion = OutputConversion::create(format, levels_);
            if (!conversion.ok()) return Failure{name_ + ": " + conversion.error()};
            conversion_.emplace(std::move(conversion.value()));
            planes_ = AlignedPlanes(format, format.bytes_per_sample(), true);
        }
        conversion_->convert(picture, planes_.planes());
        // A spare keeps its bytes, so a frame of the same size allocates nothing.
        std::unique_ptr<Y4mFrame> frame(spare ? static_cast<Y4mFrame*>(spare.release()) : new Y4mFrame);
        frame->width = picture.width();
        frame->height = picture.height();
        // sizeof counts the literal's terminating zero, so 7 becomes the 6 bytes that belong in
        // the stream.
        constexpr size_t MARKER_BYTES = sizeof FRAME_MARKER - 1;
        // Bytes in one packed row: samples deeper than 8 bits take two bytes, so 1920 samples at
        // 16 bits give 3840.
        const size_t row = static_cast<size_t>(picture.width()) * (bit_depth_ > 8 ? 2 : 1);
        // All three planes have full size in 4:4:4. At 1920x1080 and 16 bits that is 6 + 3 * 3840
        // * 1080 = 12441606 bytes.
        frame->bytes.resize(MARKER_BYTES + 3 * row * static_cast<size_t>(picture.height()));
        std::memcpy(frame->bytes.data(), FRAME_MARKER, MARKER_BYTES);
        uint8_t* out = frame->bytes.data() + MARKER_BYTES;
        for (const WritablePlane& plane : planes_.planes()) {
            // Rows are copied one at a time because a plane's stride can exceed the packed row;
            // `out` advances by `row` alone, which keeps padding out of the stream.
            for (int32_t y = 0; y < picture.height(); ++y, out += row) {
                std::memcpy(out, plane.data + y * plane.stride, row);
            }
        }
        return std::unique_ptr<ConvertedFrame>(std::move(frame));
    }

private:
    std::string name_;
    ColourRange range_;
    LevelMapping levels_;
    int32_t bit_depth_;
    std::optional<OutputConversion> conversion_;
    AlignedPlanes planes_;
};

}  // namespace

// Each call gives a converter with its own conversion and planes; the settings are copied into it,
// so converters share no mutable state with each other or with this output.
std::unique_ptr<OutputConverter> Y4mOutput::make_converter() const {
    return std::make_unique<Y4mConverter>(name_, traits_.encoding.range, traits_.encoding.levels, bit_depth_);
}

Status Y4mOutput::write_converted(int32_t, ConvertedFrame& converted) {
    // The cast is unchecked: the frame must come from a converter made by this class.
    const auto& frame = static_cast<const Y4mFrame&>(converted);
    if (!header_written_) {
        Y4mFormat header;
        header.width = frame.width;
        header.height = frame.height;
        header.colour_space = bit_depth_ > 8 ? "444p16" : "444";
        header.range = traits_.encoding.range == ColourRange::Full ? StreamRange::Full : StreamRange::Limited;
        header.frame_rate = traits_.frame_rate;
        header.aspect = traits_.aspect;
        header.interlace = traits_.interlace;
        const std::string line = y4m_header_line(header);
        if (std::fwrite(line.data(), 1, line.size(), target_.stream()) != line.size()) return target_.write_error();
        // Set only after the whole header line has been accepted, so a failed write does not count
        // as a header.
        header_written_ = true;
    }
    // The marker and the planes go out in one write.
    if (std::fwrite(frame.bytes.data(), 1, frame.bytes.size(), target_.stream()) != frame.bytes.size()) {
        return target_.write_error();
    }
    return Done{};
}

Status Y4mOutput::finish() { return target_.finish(); }

std::string Y4mOutput::notice() const {
    std::string notice = ConvertingOutput::notice();
    if (traits_.variable_times) {
        notice += (notice.empty() ? "" : "; ") + name_ + " holds one frame rate: the input's frames, shown at " +
                  "varying times, are written at " + traits_.frame_rate + " frames a second (an .mp4, .mkv or " +
                  ".mov output keeps their times)";
    }
    return notice;
}

}  // namespace vistrace
