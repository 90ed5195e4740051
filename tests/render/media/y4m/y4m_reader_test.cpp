/*
 * Runs Y4mReader over streams held in memory. Opening consumes the header line, and each
 * read_frame then takes one FRAME line and its planes, giving true for a frame, false at a clean
 * end and an error otherwise. The tests cover the exact limits of line length, whitespace after
 * the last frame, the wording of every listed fault, and how much memory a large claimed size may
 * cost.
 */
#include "render/media/y4m/y4m_reader.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace vistrace;

namespace {

std::string frame_of(size_t bytes, char fill) { return "FRAME\n" + std::string(bytes, fill); }

TEST(Y4mReader, ReadsFramesUpToACleanEnd) {
    // 4x2 4:2:0: 8 luma and 2 x 2 chroma bytes; the second FRAME line carries a parameter.
    std::istringstream stream("YUV4MPEG2 W4 H2 F25:1 C420jpeg\n" + frame_of(12, 'a') + "FRAME Ixyz\n" +
                              std::string(12, 'b'));
    Result<Y4mReader> reader = Y4mReader::open(stream, "clip.y4m");
    ASSERT_TRUE(reader.ok()) << reader.error();
    // The header text is 30 characters, and its newline counts as well.
    EXPECT_EQ(reader.value().header_bytes(), 31u);
    std::vector<uint8_t> planes;
    for (const char fill : {'a', 'b'}) {
        const Result<bool> got = reader.value().read_frame(planes);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_TRUE(got.value());
        EXPECT_EQ(planes, std::vector<uint8_t>(12, static_cast<uint8_t>(fill)));
    }
    const Result<bool> end = reader.value().read_frame(planes);
    ASSERT_TRUE(end.ok());
    EXPECT_FALSE(end.value());
    // The read that found the end does not count as a frame.
    EXPECT_EQ(reader.value().frames_read(), 2);
}

TEST(Y4mReader, NamesTheSourceAndFrameOfEveryFault) {
    // 4x2 at 4:4:4 is three planes of 8 bytes, so a whole frame is 24 bytes; frame_of(10, 'a') is
    // therefore cut short.
    const std::string header = "YUV4MPEG2 W4 H2 C444\n";
    // Faults are numbered from frame 0, so one that follows a good frame belongs to frame 1. In
    // the one-byte-too-long case, 22 characters before the padding plus 4075 make 4097, one over
    // the limit.
    const struct {
        const char* label;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty", "", "clip.y4m: empty input"},
        {"another format", "\x89PNG\r\n\x1a\n....", "clip.y4m: not a YUV4MPEG2 stream (it starts with \".PNG.\")"},
        {"header without newline", "YUV4MPEG2 W4 H2", "clip.y4m: header: not terminated"},
        {"endless header", "YUV4MPEG2 " + std::string(5000, 'X'), "clip.y4m: header: longer than 4096 bytes"},
        {"header one byte too long", "YUV4MPEG2 W4 H2 C444 X" + std::string(4075, 'x') + "\n",
         "clip.y4m: header: longer than 4096 bytes"},
        {"text after trailing blank lines", header + frame_of(24, 'a') + "\n \nJUNK",
         "clip.y4m: frame 1: no FRAME marker (found 3 bytes of whitespace, then \"JUNK\")"},
        // Not read as a blank end: the marker is there, after a line no frame may have.
        {"blank line between frames", header + frame_of(24, 'a') + "\n" + frame_of(24, 'a'),
         "clip.y4m: frame 1: no FRAME marker (found 1 byte of whitespace, then \"FRAME\")"},
        {"bad header", "YUV4MPEG2 W4 H2 C410\n", "clip.y4m: header: unsupported colour space"},
        {"truncated frame", header + frame_of(24, 'a') + frame_of(10, 'a'),
         "clip.y4m: frame 1: truncated: 10 of 24 bytes"},
        {"marker missing", header + frame_of(24, 'a') + "GARBAGE\n", "clip.y4m: frame 1: no FRAME marker (found \"GARBAGE\")"},
        {"marker glued to data", header + "FRAMES\n", "clip.y4m: frame 0: no FRAME marker"},
        {"cut inside marker", header + "FRA", "clip.y4m: frame 0: no FRAME marker"},
        {"cut after marker name", header + "FRAME", "clip.y4m: frame 0: truncated: the stream ends inside"},
        {"endless marker", header + "FRAME " + std::string(5000, 'x'), "clip.y4m: frame 0: FRAME line longer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::istringstream stream(c.bytes);
        Result<Y4mReader> reader = Y4mReader::open(stream, "clip.y4m");
        std::string error = reader.ok() ? "" : reader.error();
        std::vector<uint8_t> planes;
        // Reads until the first fault. A stream that ends cleanly leaves the error empty, which
        // then fails the comparison below.
        while (reader.ok() && error.empty()) {
            const Result<bool> got = reader.value().read_frame(planes);
            if (!got.ok()) error = got.error();
            if (got.ok() && !got.value()) break;
        }
        // Only the start of the error is compared, so a row may stop before the variable part of
        // its message.
        EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message) << error;
    }
}

TEST(Y4mReader, HeaderOfTheLimitAndTrailingWhitespaceAreRead) {
    // 4096 bytes before the newline: the most the limit allows.
    const std::string header = "YUV4MPEG2 W4 H2 C444 X" + std::string(4074, 'x');
    ASSERT_EQ(header.size(), MAX_Y4M_LINE);
    // The tails are 0, 1 and 6 bytes long, which covers no warning, the singular "byte" and the
    // plural.
    for (const char* tail : {"", "\n", "\r\n\n  \t"}) {
        SCOPED_TRACE(testing::PrintToString(tail));
        std::istringstream stream(header + "\n" + frame_of(24, 'a') + tail);
        Result<Y4mReader> reader = Y4mReader::open(stream, "clip.y4m");
        ASSERT_TRUE(reader.ok()) << reader.error();
        std::vector<uint8_t> planes;
        ASSERT_TRUE(reader.value().read_frame(planes).value());
        // The trailing whitespace is met only by this read, which looks for another FRAME line. It
        // still reports a clean end, and the warning tells what was passed over.
        const Result<bool> end = reader.value().read_frame(planes);
        ASSERT_TRUE(end.ok()) << end.error();
        EXPECT_FALSE(end.value());
        const std::string expected =
            *tail ? "clip.y4m: " + std::to_string(std::string(tail).size()) + " byte" +
                        (std::string(tail).size() == 1 ? "" : "s") + " of whitespace after the last frame ignored"
                  : "";
        EXPECT_EQ(reader.value().warning(), expected);
    }
}

TEST(Y4mReader, AHugeHeaderCostsOnlyTheBytesDelivered) {
    // 8192 x 8192 4:4:4 at 16 bits promises 384 MiB; the stream holds 100 bytes.
    std::istringstream stream("YUV4MPEG2 W8192 H8192 C444p16\nFRAME\n" + std::string(100, 'x'));
    Result<Y4mReader> reader = Y4mReader::open(stream, "huge.y4m");
    ASSERT_TRUE(reader.ok()) << reader.error();
    std::vector<uint8_t> planes;
    const Result<bool> got = reader.value().read_frame(planes);
    ASSERT_FALSE(got.ok());
    // 8192 * 8192 samples * 3 planes * 2 bytes is 402653184.
    EXPECT_NE(got.error().find("truncated: 100 of 402653184 bytes"), std::string::npos) << got.error();
    // The buffer may reach 8 MiB at most, so it has to grow with the data that arrives instead of
    // being sized from the header.
    EXPECT_LE(planes.capacity(), size_t{8} << 20);
}

}  // namespace
