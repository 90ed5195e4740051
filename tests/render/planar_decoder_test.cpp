/*
 * Decodes tiny planar pictures and compares the resulting host pixels with values worked out
 * beforehand. decode() takes the layout from a Y4M header, checks that the bytes given add up to
 * one frame of it, and decodes them into a new frame. The tests cover the scaling of codes at
 * several bit depths, the placing of subsampled chroma, mono and alpha layouts, and the change
 * from BT.709 to BT.601. In host units nominal black and white are 0 and 4096, and colour
 * differences run nominally from -2048 to 2048.
 */
#include "render/planar_decoder.h"

#include <gtest/gtest.h>

#include "render/test_patterns.h"

namespace {

Y4mFormat format_of(const std::string& header) {
    Result<Y4mFormat> format = parse_y4m_header(header);
    EXPECT_TRUE(format.ok()) << format.error();
    return format.value();
}

// `planes` holds the whole Y plane, then Cb, then Cr, with no gaps. The tests that leave out the
// encoding rely on limited range at nominal levels, where code 126 gives a Y of 2057.
HostFrame decode(const std::string& header, const std::vector<uint8_t>& planes, YcEncoding encoding = {}) {
    const Y4mFormat format = format_of(header);
    EXPECT_EQ(planes.size(), format.frame_bytes());
    HostFrame frame = HostFrame::with_margin(format.width, format.height);
    PlanarDecoder(format, encoding).decode(planes.data(), frame);
    return frame;
}

// One 4:4:4 pixel with 16-bit codes, little-endian.
std::vector<uint8_t> pixel16(uint16_t y, uint16_t cb, uint16_t cr) {
    // The code 60160 is 0xeb00 and becomes the bytes 0x00, 0xeb.
    return {static_cast<uint8_t>(y), static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(cb),
            static_cast<uint8_t>(cb >> 8), static_cast<uint8_t>(cr), static_cast<uint8_t>(cr >> 8)};
}

struct LevelCase {
    const char* label;
    const char* header;
    std::vector<uint8_t> planes;
    ColourRange range;
    LevelMapping levels;
    YcPixel expected;
};

TEST(PlanarDecoder, MapsCodesOntoHostLevels) {
    const ColourRange L = ColourRange::Limited, F = ColourRange::Full;
    // Codes takes the 8-bit code times 16, with 128 subtracted first for colour: 235 gives 3760
    // and 16 gives (16 - 128) * 16 = -1792. Wider codes are scaled to match, so the 10-bit code
    // 940 also gives 3760.
    const LevelMapping N = LevelMapping::Nominal, C = LevelMapping::Codes;
    const char* H8 = "YUV4MPEG2 W1 H1 C444";
    const char* H10 = "YUV4MPEG2 W1 H1 C444p10";
    const char* H16 = "YUV4MPEG2 W1 H1 C444p16";
    // Nominal limited range gives Y = (code - 16) * 4096 / 219 and colour = (code - 128) * 4096 /
    // 224. Codes outside the nominal range are carried on, not clamped: Y code 0 gives -299 and Cb
    // code 0 gives -2341. Full range divides by 255 for both, so Cb code 0 gives -128 * 4096 / 255
    // = -2056.
    const LevelCase cases[] = {
        {"limited black, extreme colour", H8, {16, 16, 240}, L, N, {0, -2048, 2048}},
        {"limited white, no colour", H8, {235, 128, 128}, L, N, {4096, 0, 0}},
        {"limited mid grey", H8, {126, 128, 128}, L, N, {2057, 0, 0}},  // 110 * 4096 / 219 = 2057.4
        {"limited below black", H8, {0, 0, 255}, L, N, {-299, -2341, 2322}},
        {"full black and white", H8, {0, 0, 255}, F, N, {0, -2056, 2040}},
        {"full white", H8, {255, 128, 128}, F, N, {4096, 0, 0}},
        {"10-bit limited black", H10, {64, 0, 64, 0, 192, 3}, L, N, {0, -2048, 2048}},  // 960 = 0x3c0
        {"10-bit limited white", H10, {172, 3, 0, 2, 0, 2}, L, N, {4096, 0, 0}},       // 940, 512, 512
        {"16-bit limited", H16, pixel16(60160, 4096, 61440), L, N, {4096, -2048, 2048}},
        {"16-bit full", H16, pixel16(65535, 32768, 0), F, N, {4096, 0, -2048}},
        {"codes: black on the CCIR 601 line", H8, {16, 16, 240}, L, C, {256, -1792, 1792}},
        {"codes: white on the CCIR 601 line", H8, {235, 128, 128}, L, C, {3760, 0, 0}},
        {"codes ignore the range", H8, {235, 128, 128}, F, C, {3760, 0, 0}},
        {"10-bit codes", H10, {172, 3, 0, 2, 0, 2}, L, C, {3760, 0, 0}},
        {"16-bit codes", H16, pixel16(65535, 0, 32768), L, C, {4096, -2048, 0}},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.label);
        YcEncoding encoding;
        encoding.range = c.range;
        encoding.levels = c.levels;
        const YcPixel p = decode(c.header, c.planes, encoding).at(0, 0);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.cb, c.expected.cb);
        EXPECT_EQ(p.cr, c.expected.cr);
    }
}

TEST(PlanarDecoder, UpsamplesChromaByItsSiting) {
    // 4x4 pictures whose chroma is -2048 (code 16) in the first sample and
    // 2048 (code 240) in the second, across the columns for Cb and down the rows for Cr.
    const auto planes = [](int chroma_width, int chroma_height) {
        // Luma is code 126 in all 16 pixels, so the constant 2057 checked below shows that the
        // chroma handling leaves Y alone.
        std::vector<uint8_t> bytes(16, 126);
        for (int y = 0; y < chroma_height; ++y) {
            for (int x = 0; x < chroma_width; ++x) bytes.push_back(x == 0 ? 16 : 240);
        }
        for (int y = 0; y < chroma_height; ++y) {
            for (int x = 0; x < chroma_width; ++x) bytes.push_back(y == 0 ? 16 : 240);
        }
        return bytes;
    };
    // With centred siting (C420jpeg) pixel 1 lies a quarter of the way from the first chroma
    // sample to the second: -2048 + 4096 / 4 = -1024. With chroma sited on the even pixels
    // (C420mpeg2 across) pixel 1 lies halfway and gets 0. Pixels outside the samples repeat the
    // nearest one. C422 and C411 have a chroma row for each line, so nothing is blended down the
    // rows.
    const struct {
        const char* tag;
        int chroma_width, chroma_height;
        std::vector<int16_t> cb_across, cr_down;
    } cases[] = {
        {"C420jpeg", 2, 2, {-2048, -1024, 1024, 2048}, {-2048, -1024, 1024, 2048}},
        {"C420mpeg2", 2, 2, {-2048, 0, 2048, 2048}, {-2048, -1024, 1024, 2048}},
        {"C420paldv", 2, 2, {-2048, 0, 2048, 2048}, {-2048, 0, 2048, 2048}},
        {"C422", 2, 4, {-2048, 0, 2048, 2048}, {-2048, 2048, 2048, 2048}},
        {"C411", 1, 4, {-2048, -2048, -2048, -2048}, {-2048, 2048, 2048, 2048}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const HostFrame frame = decode(std::string("YUV4MPEG2 W4 H4 ") + c.tag, planes(c.chroma_width, c.chroma_height));
        // Cb changes only across and Cr only down, so the top row and the left column show the
        // whole pattern.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(frame.at(i, 0).cb, c.cb_across[static_cast<size_t>(i)]) << "column " << i;
            EXPECT_EQ(frame.at(0, i).cr, c.cr_down[static_cast<size_t>(i)]) << "row " << i;
            EXPECT_EQ(frame.at(i, i).y, 2057);
        }
    }
    // In 420paldv Cb sits one line lower than Cr.
    std::vector<uint8_t> paldv(16, 126);
    for (const uint8_t code : {16, 16, 240, 240, 16, 16, 240, 240}) paldv.push_back(code);
    const HostFrame frame = decode("YUV4MPEG2 W4 H4 C420paldv", paldv);
    const int16_t cb_down[] = {-2048, -2048, 0, 2048};
    const int16_t cr_down[] = {-2048, 0, 2048, 2048};
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(frame.at(0, y).cb, cb_down[y]) << "row " << y;
        EXPECT_EQ(frame.at(0, y).cr, cr_down[y]) << "row " << y;
    }
}

TEST(PlanarDecoder, MonoHasNoColourAndAlphaIsSkipped) {
    // Two bytes make the whole frame, as mono has no chroma planes; Cb and Cr must still be set to
    // 0.
    const HostFrame mono = decode("YUV4MPEG2 W2 H1 Cmono", {16, 235});
    EXPECT_EQ(mono.at(0, 0).y, 0);
    EXPECT_EQ(mono.at(1, 0).y, 4096);
    EXPECT_EQ(mono.at(1, 0).cb, 0);
    EXPECT_EQ(mono.at(1, 0).cr, 0);

    // The planes are Y, Cb, Cr and alpha, two bytes each. The last two bytes count towards the
    // frame size but reach no pixel.
    const HostFrame alpha = decode("YUV4MPEG2 W2 H1 C444alpha", {235, 16, 240, 128, 16, 240, 0, 255});
    EXPECT_EQ(alpha.at(0, 0).y, 4096);
    EXPECT_EQ(alpha.at(1, 0).cr, 2048);
}

TEST(PlanarDecoder, Bt709IsCarriedOverIntoTheHostsBt601) {
    // Each 75% bar, coded with BT.709 weights into 8-bit limited codes, comes
    // out within one code step of the host's own BT.601 bar.
    const int bars[6][3] = {{1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};
    // Black and white are not among the bars: with equal red, green and blue both matrices give
    // the same luma and no colour, so they would not show the conversion.
    for (const auto& bar : bars) {
        SCOPED_TRACE(testing::Message() << bar[0] << bar[1] << bar[2]);
        // For yellow {1, 1, 0} y is 0.75 * 0.9278 = 0.69585, cb is -0.375 and cr about 0.0344,
        // which gives the codes 168, 44 and 136.
        const double y = 0.75 * (0.2126 * bar[0] + 0.7152 * bar[1] + 0.0722 * bar[2]);
        // The divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126); they bring the colour
        // differences into -0.5 to 0.5.
        const double cb = (0.75 * bar[2] - y) / 1.8556, cr = (0.75 * bar[0] - y) / 1.5748;
        const std::vector<uint8_t> planes = {static_cast<uint8_t>(16 + 219 * y + 0.5),
                                             static_cast<uint8_t>(128 + 224 * cb + 0.5),
                                             static_cast<uint8_t>(128 + 224 * cr + 0.5)};
        YcEncoding encoding;
        encoding.matrix = ColourMatrix::Bt709;
        const YcPixel got = decode("YUV4MPEG2 W1 H1 C444", planes, encoding).at(0, 0);
        const YcPixel want = bar_colour(bar[0], bar[1], bar[2], 0.75);
        // These are whole-number divisions: 4096 / 219 is 18, about one luma code, and 4096 / 224
        // * 2 is 36, about two chroma codes. The room is needed because the input codes are
        // rounded before the matrix mixes them.
        EXPECT_NEAR(got.y, want.y, 4096 / 219);
        EXPECT_NEAR(got.cb, want.cb, 4096 / 224 * 2);
        EXPECT_NEAR(got.cr, want.cr, 4096 / 224 * 2);
    }
}

}  // namespace
