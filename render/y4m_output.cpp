#include "render/y4m_output.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "render/y4m_format.h"

namespace {

std::string temporary_name(const std::string& path) { return path + ".part"; }

constexpr char FRAME_MARKER[] = "FRAME\n";

}  // namespace

Y4mOutput::Y4mOutput(std::string path, std::FILE* file, const StreamTraits& traits, int32_t bit_depth)
    : path_(std::move(path)), name_(path_ == "-" ? "standard output" : path_), file_(file), traits_(traits), encoder_(traits.encoding, bit_depth) {}

Result<std::unique_ptr<Y4mOutput>> Y4mOutput::open(const std::string& path, const StreamTraits& traits,
                                                   int32_t bit_depth) {
    std::FILE* file = stdout;
    if (path != "-") {
        file = std::fopen(temporary_name(path).c_str(), "wb");
        if (file == nullptr) {
            return Failure{path + ": cannot create " + temporary_name(path) + ": " + std::strerror(errno)};
        }
    }
    return std::unique_ptr<Y4mOutput>(new Y4mOutput(path, file, traits, bit_depth));
}

Y4mOutput::~Y4mOutput() {
    if (file_ == nullptr || to_standard_output()) return;
    std::fclose(file_);
    std::remove(temporary_name(path_).c_str());
}

Failure Y4mOutput::write_error() const {
    return Failure{name_ + ": cannot write: " + std::strerror(errno)};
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
        if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) return write_error();
        header_written_ = true;
    }
    // The marker and the planes go out in one write; the buffer keeps its size from frame to frame.
    constexpr size_t MARKER_BYTES = sizeof FRAME_MARKER - 1;
    buffer_.resize(MARKER_BYTES + encoder_.frame_bytes(picture.width(), picture.height()));
    std::memcpy(buffer_.data(), FRAME_MARKER, MARKER_BYTES);
    encoder_.encode(picture, buffer_.data() + MARKER_BYTES);
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) return write_error();
    return Done{};
}

Status Y4mOutput::finish() {
    if (std::fflush(file_) != 0) return write_error();
    if (to_standard_output()) return Done{};
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0 || std::rename(temporary_name(path_).c_str(), path_.c_str()) != 0) {
        const Failure failure = write_error();
        std::remove(temporary_name(path_).c_str());
        return failure;
    }
    return Done{};
}
