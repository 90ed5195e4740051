#include "render/media/y4m/y4m_reader.h"

#include <algorithm>

#include "render/base/printable_excerpt.h"

namespace vistrace {

namespace {

// Frame data is read in pieces of this size, so a header that promises more
// than the stream holds costs no more memory than the stream delivered.
constexpr size_t READ_PIECE = size_t{1} << 22;

enum class LineEnd { Newline, EndOfStream, TooLong };

// Reads a line of up to MAX_Y4M_LINE bytes and its newline, which is consumed but not stored.
LineEnd read_line(std::istream& stream, std::string& line) {
    line.clear();
    for (;;) {
        const int c = stream.get();
        if (c == std::char_traits<char>::eof()) return LineEnd::EndOfStream;
        if (c == '\n') return LineEnd::Newline;
        if (line.size() == MAX_Y4M_LINE) return LineEnd::TooLong;
        line.push_back(static_cast<char>(c));
    }
}

bool is_blank(const std::string& text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

// A short, printable excerpt of what was found instead of the expected text.
std::string excerpt(const std::string& text) { return printable_excerpt(text, 16); }

}  // namespace

Result<Y4mReader> Y4mReader::open(std::istream& stream, std::string source_name) {
    std::string line;
    const LineEnd end = read_line(stream, line);
    if (line.empty() && end == LineEnd::EndOfStream) return Failure{source_name + ": empty input, no Y4M header"};
    if (!line.starts_with("YUV4MPEG2")) {
        return Failure{source_name + ": not a YUV4MPEG2 stream (it starts with \"" + excerpt(line) + "\")"};
    }
    if (end == LineEnd::TooLong) return Failure{source_name + ": header: longer than 4096 bytes"};
    if (end == LineEnd::EndOfStream) return Failure{source_name + ": header: not terminated by a newline"};
    Result<Y4mFormat> format = parse_y4m_header(line);
    if (!format.ok()) return Failure{source_name + ": " + format.error()};
    return Y4mReader(stream, std::move(source_name), std::move(format.value()), line.size() + 1);
}

Failure Y4mReader::frame_error(const std::string& what) const {
    return Failure{source_name_ + ": frame " + std::to_string(frames_read_) + ": " + what};
}

Result<bool> Y4mReader::read_frame(std::vector<uint8_t>& planes) {
    std::string line;
    LineEnd end = read_line(*stream_, line);
    if (end == LineEnd::EndOfStream && line.empty()) return false;
    if (end != LineEnd::TooLong && is_blank(line)) {
        // Whitespace after the last frame (a newline an editor added) ends the stream with a
        // warning; anything else after it is still a fault.
        size_t blank = line.size() + (end == LineEnd::Newline ? 1 : 0);
        while (end == LineEnd::Newline) {
            end = read_line(*stream_, line);
            if (end == LineEnd::TooLong || !is_blank(line)) {
                return frame_error("no FRAME marker (found " + std::to_string(blank) + " byte" + (blank == 1 ? "" : "s") +
                                   " of whitespace, then \"" + excerpt(line) + "\")");
            }
            blank += line.size() + (end == LineEnd::Newline ? 1 : 0);
        }
        warning_ = source_name_ + ": " + std::to_string(blank) + " byte" + (blank == 1 ? "" : "s") +
                   " of whitespace after the last frame ignored";
        return false;
    }
    if (!line.starts_with("FRAME") || (line.size() > 5 && line[5] != ' ')) {
        return frame_error("no FRAME marker (found \"" + excerpt(line) + "\")");
    }
    if (end == LineEnd::TooLong) return frame_error("FRAME line longer than 4096 bytes");
    if (end == LineEnd::EndOfStream) return frame_error("truncated: the stream ends inside the FRAME line");

    const size_t wanted = format_.frame_bytes();
    size_t got = 0;
    while (got < wanted) {
        const size_t piece = std::min(READ_PIECE, wanted - got);
        if (planes.size() < got + piece) planes.resize(got + piece);
        stream_->read(reinterpret_cast<char*>(planes.data() + got), static_cast<std::streamsize>(piece));
        got += static_cast<size_t>(stream_->gcount());
        if (static_cast<size_t>(stream_->gcount()) < piece) {
            return frame_error("truncated: " + std::to_string(got) + " of " + std::to_string(wanted) +
                               " bytes of picture data");
        }
    }
    planes.resize(wanted);
    ++frames_read_;
    return true;
}

}  // namespace vistrace
