/*
 * Turns a Y4M stream into host frames. open creates the reader, and the constructor derives the
 * decoder and the traits from the format the reader reports. After that, read pulls one frame's
 * bytes into planes_ and decodes them, while skip pulls the bytes and leaves them undecoded. Both
 * advance the same stream, so frames can only be taken in stream order.
 */
#include "render/y4m_input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace {

// Bytes of "FRAME\n", the marker ffmpeg writes before every frame.
constexpr size_t PLAIN_FRAME_MARKER = 6;

YcEncoding encoding_of(const Y4mFormat& format, const Y4mReading& reading) {
    YcEncoding encoding;
    encoding.bit_depth = format.bit_depth;
    encoding.range = reading.range.value_or(format.range == StreamRange::Full ? ColourRange::Full
                                                                              : ColourRange::Limited);
    encoding.matrix = reading.matrix;
    encoding.levels = reading.levels;
    return encoding;
}

// A regular file whose size fits whole frames with plain markers holds that many.
std::optional<int64_t> count_frames(const std::string& path, const Y4mReader& reader) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size < reader.header_bytes()) return std::nullopt;
    // With a 60-byte header and 3110400 bytes per frame, per_frame is 3110406 and a file of
    // 31104120 bytes holds 10 frames. A marker with parameters is longer than the plain one, and
    // the remainder it leaves makes the count unknown instead of wrong.
    const uintmax_t per_frame = reader.format().frame_bytes() + PLAIN_FRAME_MARKER;
    const uintmax_t body = size - reader.header_bytes();
    if (body % per_frame != 0) return std::nullopt;
    return static_cast<int64_t>(body / per_frame);
}

}  // namespace

// reader_ is declared before decoder_, so it is already filled when its format is read here; the
// parameter has been moved from by then and must not be used.
Y4mInput::Y4mInput(std::string name, std::unique_ptr<std::ifstream> file, Y4mReader reader,
                   const Y4mReading& reading)
    : name_(std::move(name)), file_(std::move(file)), reader_(std::move(reader)),
      decoder_(reader_.format(), encoding_of(reader_.format(), reading)) {
    const Y4mFormat& format = reader_.format();
    traits_.encoding = encoding_of(format, reading);
    traits_.frame_rate = format.frame_rate;
    traits_.aspect = format.aspect;
    traits_.interlace = format.interlace;
}

Result<std::unique_ptr<Y4mInput>> Y4mInput::open(const std::string& path, const Y4mReading& reading) {
    const bool standard_input = path == "-";
    const std::string name = standard_input ? "standard input" : path;
    std::unique_ptr<std::ifstream> file;
    if (!standard_input) {
        file = std::make_unique<std::ifstream>(path, std::ios::binary);
        if (!*file) return Failure{path + ": cannot open: " + std::strerror(errno)};
    }
    std::istream& stream = standard_input ? std::cin : *file;
    Result<Y4mReader> reader = Y4mReader::open(stream, name);
    if (!reader.ok()) return Failure{reader.error()};
    // Moving the unique_ptr leaves the ifstream at its address, so the stream the reader was
    // opened on stays in place.
    std::unique_ptr<Y4mInput> input(new Y4mInput(name, std::move(file), std::move(reader.value()), reading));
    if (!standard_input) input->frame_count_ = count_frames(path, input->reader_);
    return input;
}

Result<bool> Y4mInput::read(HostFrame& frame) {
    Result<bool> got = reader_.read_frame(planes_);
    // An error or a false result goes back to the caller before frame is resized or written.
    if (!got.ok() || !got.value()) return got;
    fit_frame(frame, reader_.format().width, reader_.format().height);
    decoder_.decode(planes_.data(), frame);
    return true;
}

Result<bool> Y4mInput::skip() { return reader_.read_frame(planes_); }
