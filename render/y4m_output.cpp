/*
 * Writes pictures as a 4:4:4 Y4M stream. open obtains the target, but the stream header has to
 * wait for the first write, when the picture size becomes known; that call also creates the
 * conversion and the planes. Each write then converts its picture into planes_, packs the marker
 * and the rows into buffer_ and sends them to the target.
 */
#include "render/y4m_output.h"

#include <cstring>
#include <memory>

#include "render/y4m_format.h"

namespace {

// An array and not a pointer, so that sizeof yields its 7 bytes; write subtracts the terminating
// zero to get 6.
constexpr char FRAME_MARKER[] = "FRAME\n";

}  // namespace

Y4mOutput::Y4mOutput(OutputTarget& target, const StreamTraits& traits, int32_t bit_depth)
    : target_(target), name_(target.label()), traits_(traits), bit_depth_(bit_depth) {}

Result<std::unique_ptr<Y4mOutput>> Y4mOutput::open(OutputSet& outputs, const std::string& path,
                                                   const StreamTraits& traits, int32_t bit_depth) {
    Result<OutputTarget*> target = outputs.open(path, path == "-" ? "standard output" : path);
    if (!target.ok()) return Failure{target.error()};
    if (target.value()->stream() == nullptr) return target.value()->write_error();
    return std::unique_ptr<Y4mOutput>(new Y4mOutput(*target.value(), traits, bit_depth));
}

Status Y4mOutput::write(int32_t, const HostFrame& picture) {
    // The size is taken from the first picture and never renewed, so later pictures must have the
    // same width and height.
    if (!conversion_) {
        PictureFormat format;
        format.width = picture.width();
        format.height = picture.height();
        format.bit_depth = bit_depth_;
        format.range = traits_.encoding.range;
        Result<OutputConversion> conversion = OutputConversion::create(format, traits_.encoding.levels);
        if (!conversion.ok()) return Failure{name_ + ": " + conversion.error()};
        conversion_.emplace(std::move(conversion.value()));
        planes_ = AlignedPlanes(format, format.bytes_per_sample(), true);

        Y4mFormat header;
        header.width = picture.width();
        header.height = picture.height();
        // The label has to agree with the bytes per sample counted in row below: two above 8 bits,
        // otherwise one.
        header.colour_space = bit_depth_ > 8 ? "444p16" : "444";
        header.range = traits_.encoding.range == ColourRange::Full ? StreamRange::Full : StreamRange::Limited;
        header.frame_rate = traits_.frame_rate;
        header.aspect = traits_.aspect;
        header.interlace = traits_.interlace;
        const std::string line = y4m_header_line(header);
        if (std::fwrite(line.data(), 1, line.size(), target_.stream()) != line.size()) return target_.write_error();
    }
    conversion_->convert(picture, planes_.planes());
    // The marker and the planes go out in one write; the buffer keeps its size from frame to frame.
    constexpr size_t MARKER_BYTES = sizeof FRAME_MARKER - 1;
    // At 16 bits a 1920 x 1080 picture has rows of 3840 bytes, and the buffer takes 6 + 3 * 3840 *
    // 1080 = 12441606 bytes.
    const size_t row = static_cast<size_t>(picture.width()) * (bit_depth_ > 8 ? 2 : 1);
    buffer_.resize(MARKER_BYTES + 3 * row * static_cast<size_t>(picture.height()));
    std::memcpy(buffer_.data(), FRAME_MARKER, MARKER_BYTES);
    uint8_t* out = buffer_.data() + MARKER_BYTES;
    for (const WritablePlane& plane : planes_.planes()) {
        // The source advances by stride, which may include padding, while out advances by row, so
        // the rows are packed without gaps.
        for (int32_t y = 0; y < picture.height(); ++y, out += row) std::memcpy(out, plane.data + y * plane.stride, row);
    }
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), target_.stream()) != buffer_.size()) return target_.write_error();
    return Done{};
}

Status Y4mOutput::finish() { return target_.finish(); }
