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
    buffer_.clear();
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
        buffer_.assign(header.begin(), header.end());
        header_written_ = true;
    }
    buffer_.insert(buffer_.end(), FRAME_MARKER, FRAME_MARKER + sizeof FRAME_MARKER - 1);
    const size_t marker_end = buffer_.size();
    buffer_.resize(marker_end + encoder_.frame_bytes(picture.width(), picture.height()));
    encoder_.encode(picture, buffer_.data() + marker_end);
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
