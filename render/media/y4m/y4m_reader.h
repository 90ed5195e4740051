#pragma once
// Reads a YUV4MPEG2 stream frame by frame from any byte stream (a file,
// standard input, or bytes in memory). Every failure comes back as a message
// that names the source and, past the header, the frame; nothing is
// allocated beyond what the stream has actually delivered.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "render/base/result.h"
#include "render/media/y4m/y4m_format.h"

namespace vistrace {

class Y4mReader {
public:
    // Reads and checks the stream header. `source_name` heads every message.
    static Result<Y4mReader> open(std::istream& stream, std::string source_name);

    const Y4mFormat& format() const { return format_; }
    // Bytes of the stream header, newline included.
    size_t header_bytes() const { return header_bytes_; }
    // Frames read so far; the number of the next frame.
    int32_t frames_read() const { return frames_read_; }

    // Reads the next frame's planes into `planes` (format().frame_bytes() long).
    // False at a clean end of the stream, after the last complete frame; also
    // when only whitespace follows it, which warning() then tells.
    Result<bool> read_frame(std::vector<uint8_t>& planes);
    // The stream was moved to the FRAME marker of frame `number`.
    void restart_at(int32_t number) { frames_read_ = number; }
    // What was found odd but read past; empty when nothing was.
    const std::string& warning() const { return warning_; }

private:
    Y4mReader(std::istream& stream, std::string source_name, Y4mFormat format, size_t header_bytes)
        : stream_(&stream), source_name_(std::move(source_name)), format_(std::move(format)),
          header_bytes_(header_bytes) {}
    Failure frame_error(const std::string& what) const;

    std::istream* stream_;
    std::string source_name_;
    Y4mFormat format_;
    size_t header_bytes_;
    int32_t frames_read_ = 0;
    std::string warning_;
};

}  // namespace vistrace
