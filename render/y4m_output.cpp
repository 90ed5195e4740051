#include "render/y4m_output.h"

#include <cstring>
#include <memory>

#include "render/y4m_format.h"

namespace {

constexpr char FRAME_MARKER[] = "FRAME\n";

}  // namespace

Y4mOutput::Y4mOutput(OutputTarget& target, const StreamTraits& traits, int32_t bit_depth)
    : target_(target), name_(target.label()), traits_(traits), encoder_(traits.encoding, bit_depth) {}

Result<std::unique_ptr<Y4mOutput>> Y4mOutput::open(OutputSet& outputs, const std::string& path,
                                                   const StreamTraits& traits, int32_t bit_depth) {
    Result<OutputTarget*> target = outputs.open(path, path == "-" ? "standard output" : path);
    if (!target.ok()) return Failure{target.error()};
    if (target.value()->stream() == nullptr) return target.value()->write_error();
    return std::unique_ptr<Y4mOutput>(new Y4mOutput(*target.value(), traits, bit_depth));
}

Status Y4mOutput::write(int32_t, const HostFrame& picture) {
    if (!header_written_) {
        Y4mFormat format;
        format.width = picture.width();
        format.height = picture.height();
        format.colour_space = encoder_.bit_depth() > 8 ? "444p16" : "444";
        format.range = traits_.encoding.range == ColourRange::Full ? StreamRange::Full : StreamRange::Limited;
        format.frame_rate = traits_.frame_rate;
        format.aspect = traits_.aspect;
        format.interlace = traits_.interlace;
        const std::string header = y4m_header_line(format);
        if (std::fwrite(header.data(), 1, header.size(), target_.stream()) != header.size()) return target_.write_error();
        header_written_ = true;
    }
    // The marker and the planes go out in one write; the buffer keeps its size from frame to frame.
    constexpr size_t MARKER_BYTES = sizeof FRAME_MARKER - 1;
    buffer_.resize(MARKER_BYTES + encoder_.frame_bytes(picture.width(), picture.height()));
    std::memcpy(buffer_.data(), FRAME_MARKER, MARKER_BYTES);
    encoder_.encode(picture, buffer_.data() + MARKER_BYTES);
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), target_.stream()) != buffer_.size()) return target_.write_error();
    return Done{};
}

Status Y4mOutput::finish() { return target_.finish(); }
