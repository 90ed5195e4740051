/*
 * Covers the text header of a YUV4MPEG2 stream in both directions. parse_y4m_header turns a line
 * without its newline into a Y4mFormat, from which the plane layout and the bytes per frame
 * follow, and y4m_header_line turns a format back into a line. The tests go through accepted
 * layouts, frame sizes, defaults and the messages for bad input, then read a written header back.
 */
#include "render/media/y4m/y4m_format.h"

#include <gtest/gtest.h>

using namespace vistrace;

namespace {

TEST(Y4mHeader, ReadsTheLayoutsFfmpegWrites) {
    struct Case {
        const char* tag;
        // The shifts are powers of two by which chroma is smaller than luma: C411 has shift_x 2, a
        // quarter of the width at full height.
        int32_t shift_x, shift_y, depth;
        ChromaSiting siting;
        bool mono, alpha;
    };
    // Depth is 8 unless the tag ends in one. Colour layouts put a p before it, as in C420p10,
    // while mono takes the bare number, as in Cmono16. C420 on its own is read like C420jpeg.
    const Case cases[] = {
        {"C444", 0, 0, 8, ChromaSiting::Cosited, false, false},
        {"C444alpha", 0, 0, 8, ChromaSiting::Cosited, false, true},
        {"C422", 1, 0, 8, ChromaSiting::Cosited, false, false},
        {"C411", 2, 0, 8, ChromaSiting::Cosited, false, false},
        {"C420", 1, 1, 8, ChromaSiting::Centred, false, false},
        {"C420jpeg", 1, 1, 8, ChromaSiting::Centred, false, false},
        {"C420mpeg2", 1, 1, 8, ChromaSiting::LeftCosited, false, false},
        {"C420paldv", 1, 1, 8, ChromaSiting::PalDv, false, false},
        {"Cmono", 0, 0, 8, ChromaSiting::Cosited, true, false},
        {"C420p10", 1, 1, 10, ChromaSiting::Centred, false, false},
        {"C422p12", 1, 0, 12, ChromaSiting::Cosited, false, false},
        {"C444p16", 0, 0, 16, ChromaSiting::Cosited, false, false},
        {"C444p9", 0, 0, 9, ChromaSiting::Cosited, false, false},
        {"Cmono16", 0, 0, 16, ChromaSiting::Cosited, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const Result<Y4mFormat> format = parse_y4m_header(std::string("YUV4MPEG2 W64 H48 F25:1 Ip A1:1 ") + c.tag);
        ASSERT_TRUE(format.ok()) << format.error();
        EXPECT_EQ(format.value().chroma_shift_x, c.shift_x);
        EXPECT_EQ(format.value().chroma_shift_y, c.shift_y);
        EXPECT_EQ(format.value().bit_depth, c.depth);
        EXPECT_EQ(format.value().siting, c.siting);
        EXPECT_EQ(format.value().mono, c.mono);
        EXPECT_EQ(format.value().alpha, c.alpha);
    }
}

TEST(Y4mHeader, FrameSizeCoversEveryPlane) {
    // Odd sizes round the subsampled planes up, as ffmpeg does.
    const Result<Y4mFormat> yuv420 = parse_y4m_header("YUV4MPEG2 W5 H3 C420jpeg");
    ASSERT_TRUE(yuv420.ok());
    // 15 luma bytes, then two chroma planes of 3 x 2: half of 5 rounds up to 3 and half of 3 to 2,
    // 27 bytes in all.
    EXPECT_EQ(yuv420.value().frame_bytes(), 15u + 2 * 3 * 2);
    const Result<Y4mFormat> alpha16 = parse_y4m_header("YUV4MPEG2 W4 H2 C444alpha");
    ASSERT_TRUE(alpha16.ok());
    // Four planes (luma, two chroma, alpha) of 8 samples each. The tag gives no depth, so a sample
    // takes one byte.
    EXPECT_EQ(alpha16.value().frame_bytes(), 4u * 8);
    const Result<Y4mFormat> mono10 = parse_y4m_header("YUV4MPEG2 W4 H2 Cmono10");
    ASSERT_TRUE(mono10.ok());
    // One plane of 8 samples; a 10-bit sample takes two bytes.
    EXPECT_EQ(mono10.value().frame_bytes(), 2u * 8);
}

TEST(Y4mHeader, DefaultsAndPassedOnTags) {
    const Result<Y4mFormat> bare = parse_y4m_header("YUV4MPEG2 W8 H8");
    ASSERT_TRUE(bare.ok());
    // No C tag: 4:2:0 with centred chroma, as the format has it.
    EXPECT_EQ(bare.value().colour_space, "420jpeg");
    EXPECT_EQ(bare.value().chroma_shift_x, 1);
    EXPECT_EQ(bare.value().chroma_shift_y, 1);
    EXPECT_EQ(bare.value().siting, ChromaSiting::Centred);
    EXPECT_EQ(bare.value().frame_bytes(), 64u + 2 * 16);
    // A missing range stays distinct from a stated LIMITED, so the caller can tell that the stream
    // did not say.
    EXPECT_EQ(bare.value().range, StreamRange::Unspecified);

    // The rate and aspect are kept as text without their tag letter, and XYSCSS is accepted next
    // to the C tag.
    const Result<Y4mFormat> full = parse_y4m_header("YUV4MPEG2 W8 H8 F30000:1001 It A10:11 C422 XYSCSS=422 XCOLORRANGE=FULL");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full.value().range, StreamRange::Full);
    EXPECT_EQ(full.value().frame_rate, "30000:1001");
    EXPECT_EQ(full.value().aspect, "10:11");
    EXPECT_EQ(full.value().interlace, 't');
    EXPECT_EQ(parse_y4m_header("YUV4MPEG2 W8 H8 XCOLORRANGE=LIMITED").value().range, StreamRange::Limited);
}

// Input bytes are quoted as a short printable excerpt, so a message stays one readable line.
TEST(Y4mHeader, RefusesBadHeadersSayingWhy) {
    // Several rows pin one rule each. With both sides too large, the width is reported first. A
    // number too long for an integer is a bad width, not one out of range. C444p8 is refused
    // because 8-bit tags carry no depth. In quoted input an unprintable byte becomes a dot, and
    // the excerpt stops after 24 characters, here the F and 23 digits.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"YUV4MPEG W8 H8", "not a YUV4MPEG2 stream"},
        {"YUV4MPEG2X W8 H8", "not a YUV4MPEG2 stream"},
        {"YUV4MPEG2 W8", "no width (W) or no height (H)"},
        {"YUV4MPEG2 W0 H8", "width 0 is outside 1..8192"},
        {"YUV4MPEG2 W8 H100000", "height 100000 is outside 1..8192"},
        {"YUV4MPEG2 W100000 H100000", "width 100000 is outside 1..8192"},
        {"YUV4MPEG2 W-3 H8", "width -3 is outside"},
        {"YUV4MPEG2 W8x H8", "bad width \"W8x\""},
        {"YUV4MPEG2 W99999999999999999999 H8", "bad width"},
        {"YUV4MPEG2 W8 H8 C410", "unsupported colour space \"C410\""},
        {"YUV4MPEG2 W8 H8 C411p10", "unsupported colour space"},
        {"YUV4MPEG2 W8 H8 C444p17", "unsupported colour space"},
        {"YUV4MPEG2 W8 H8 C444p8", "unsupported colour space"},
        {"YUV4MPEG2 W8 H8 Cmono7", "unsupported colour space"},
        {"YUV4MPEG2 W8 H8 F25", "bad frame rate"},
        {"YUV4MPEG2 W8 H8 A1", "bad aspect ratio"},
        {"YUV4MPEG2 W8 H8 Ipp", "bad interlacing"},
        {"YUV4MPEG2 W8 H8 Iz", "bad interlacing \"Iz\""},
        {"YUV4MPEG2 W8 H8 I\x07", "bad interlacing \"I.\""},
        {"YUV4MPEG2 W\xce\xdf H8", "bad width \"W..\""},
        {"YUV4MPEG2 W8 H8 C\x1b[2J", "unsupported colour space \"C.[2J\""},
        {"YUV4MPEG2 W8 H8 F123456789012345678901234567890", "bad frame rate \"F12345678901234567890123\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Result<Y4mFormat> format = parse_y4m_header(c.line);
        ASSERT_FALSE(format.ok());
        EXPECT_NE(format.error().find(c.message), std::string::npos) << format.error();
    }
}

TEST(Y4mHeader, WrittenHeaderReadsBack) {
    // bit_depth is not set here: the written tag comes from colour_space, and the 16 checked below
    // is parsed back out of "444p16".
    Y4mFormat format;
    format.width = 720;
    format.height = 576;
    format.colour_space = "444p16";
    format.range = StreamRange::Full;
    format.frame_rate = "50:1";
    format.aspect = "16:15";
    format.interlace = 'p';
    const std::string line = y4m_header_line(format);
    EXPECT_EQ(line, "YUV4MPEG2 W720 H576 F50:1 Ip A16:15 C444p16 XCOLORRANGE=FULL\n");
    // The writer ends the line with a newline, which the parser does not expect.
    const Result<Y4mFormat> back = parse_y4m_header(line.substr(0, line.size() - 1));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().bit_depth, 16);
    EXPECT_EQ(back.value().range, StreamRange::Full);
    // Mixed interlacing is told per frame, which the output does not carry.
    format.interlace = 'm';
    EXPECT_NE(y4m_header_line(format).find(" I? "), std::string::npos);
}

}  // namespace
