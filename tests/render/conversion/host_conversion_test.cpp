/*
 * Checks the arithmetic between coded Y'CbCr planes and the host's 12-bit-scaled pixels, in both
 * directions. The way in is mostly driven through decode(), which reads a Y4M header, builds a
 * HostConversion from it and converts hand-made planes, so expected values can be worked out from
 * the codes. Later tests compare two routes over noise: a band of rows with the whole picture, and
 * the direct 4:2:0 route with the one through floats. The last tests take host pixels back to
 * codes with OutputConversion, after a round trip or from fixed host values.
 */
#include "render/conversion/host_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/conversion/output_conversion.h"
#include "render/media/pattern/test_patterns.h"
#include "render/media/y4m/y4m_input.h"

using namespace vistrace;

namespace {

Y4mFormat format_of(const std::string& header) {
    Result<Y4mFormat> format = parse_y4m_header(header);
    EXPECT_TRUE(format.ok()) << format.error();
    return format.value();
}

// How decode() is to interpret the planes. Tests name just the fields they change through
// designated initialisers, which have to follow the order of declaration here.
struct Reading {
    ColourRange range = ColourRange::Limited;
    LevelMapping levels = LevelMapping::Nominal;
    ColourMatrix matrix = ColourMatrix::Bt601;
    HostColour host = HostColour::Coded;
};

// Converts the planes of one frame of a Y4M stream with `header`, as the Y4M input does.
HostFrame decode(const std::string& header, std::vector<uint8_t> planes, Reading reading = {}) {
    const Y4mFormat format = format_of(header);
    // Catches a hand-written plane list that does not fit the header before its pixels are
    // compared.
    EXPECT_EQ(planes.size(), format.frame_bytes());
    PictureFormat picture = picture_format_of(format);
    picture.range = reading.range;
    picture.matrix = reading.matrix;
    // The siting follows from the header's chroma tag, such as C420jpeg or C420mpeg2. A stream
    // that states none is taken as centred.
    picture.siting = stream_colour_of(format).siting.value_or(ChromaLocation::Centre);
    Result<HostConversion> conversion = HostConversion::create(picture, reading.levels, reading.host);
    EXPECT_TRUE(conversion.ok()) << conversion.error();
    HostFrame frame;
    conversion.value().convert(y4m_planes(picture, planes), frame);
    return frame;
}

// One 4:4:4 pixel with 16-bit codes, little-endian.
std::vector<uint8_t> pixel16(uint16_t y, uint16_t cb, uint16_t cr) {
    return {static_cast<uint8_t>(y), static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(cb),
            static_cast<uint8_t>(cb >> 8), static_cast<uint8_t>(cr), static_cast<uint8_t>(cr >> 8)};
}

// One pixel's planes and the host pixel they must become. Above 8 bits, each code takes two
// entries in `planes`, low byte first.
struct LevelCase {
    const char* label;
    const char* header;
    std::vector<uint8_t> planes;
    ColourRange range;
    LevelMapping levels;
    YcPixel expected;
};

// Nominal levels stretch the range to 0..4096: limited luma is (code - 16) * 4096 / 219 and
// limited chroma (code - 128) * 4096 / 224, while full range divides both by 255. Code levels
// multiply an 8-bit code by 16 whatever the range, so white 235 gives 3760 and chroma 16 gives (16
// - 128) * 16 = -1792.
TEST(HostConversion, MapsCodesOntoHostLevels) {
    const ColourRange L = ColourRange::Limited, F = ColourRange::Full;
    const LevelMapping N = LevelMapping::Nominal, C = LevelMapping::Codes;
    const char* H8 = "YUV4MPEG2 W1 H1 C444";
    const char* H10 = "YUV4MPEG2 W1 H1 C444p10";
    const char* H16 = "YUV4MPEG2 W1 H1 C444p16";
    // Codes outside the nominal range are kept, not clipped: limited luma 0 gives -16 * 4096 / 219
    // = -299. At 16 bits the code scale divides by 16, so 65535 is 4095.9 and rounds to 4096.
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
        const YcPixel p = decode(c.header, c.planes, Reading{.range = c.range, .levels = c.levels}).at(0, 0);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.cb, c.expected.cb);
        EXPECT_EQ(p.cr, c.expected.cr);
    }
}

TEST(HostConversion, UpsamplesChromaByItsSiting) {
    // 4x4 pictures whose chroma is -2048 (code 16) in the first sample and
    // 2048 (code 240) in the second, across the columns for Cb and down the rows for Cr.
    const auto planes = [](int chroma_width, int chroma_height) {
        // Sixteen luma samples come first, all code 126, so any leak of chroma into luma would
        // disturb the constant 2057 checked below.
        std::vector<uint8_t> bytes(16, 126);
        for (int y = 0; y < chroma_height; ++y) {
            // Cb changes across the columns only and Cr, in the next loop, down the rows only,
            // which lets one picture test both directions apart.
            for (int x = 0; x < chroma_width; ++x) bytes.push_back(x == 0 ? 16 : 240);
        }
        for (int y = 0; y < chroma_height; ++y) {
            for (int x = 0; x < chroma_width; ++x) bytes.push_back(y == 0 ? 16 : 240);
        }
        return bytes;
    };
    // Centred samples sit at pixels 0.5 and 2.5, so pixel 1 is a quarter of the way: -2048 + 4096
    // / 4 = -1024. Left-sited samples sit at pixels 0 and 2, so pixel 1 is the midpoint, 0. Pixels
    // beyond the outer samples repeat the nearest one. 4:2:2 has chroma on each line, so its rows
    // step without blending, and 4:1:1 at this width has a single chroma column, which makes Cb
    // constant.
    const struct {
        const char* tag;
        int chroma_width, chroma_height;
        std::vector<int16_t> cb_across, cr_down;
    } cases[] = {
        {"C420jpeg", 2, 2, {-2048, -1024, 1024, 2048}, {-2048, -1024, 1024, 2048}},
        {"C420mpeg2", 2, 2, {-2048, 0, 2048, 2048}, {-2048, -1024, 1024, 2048}},
        {"C420paldv", 2, 2, {-2048, 0, 2048, 2048}, {-2048, 0, 2048, 2048}},  // both on the upper line
        {"C422", 2, 4, {-2048, 0, 2048, 2048}, {-2048, 2048, 2048, 2048}},
        {"C411", 1, 4, {-2048, -2048, -2048, -2048}, {-2048, 2048, 2048, 2048}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const HostFrame frame = decode(std::string("YUV4MPEG2 W4 H4 ") + c.tag, planes(c.chroma_width, c.chroma_height));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(frame.at(i, 0).cb, c.cb_across[static_cast<size_t>(i)]) << "column " << i;
            EXPECT_EQ(frame.at(0, i).cr, c.cr_down[static_cast<size_t>(i)]) << "row " << i;
            EXPECT_EQ(frame.at(i, i).y, 2057);
        }
    }
}

TEST(HostConversion, OddSizesKeepTheirLastChromaSample) {
    // 3x3 4:2:0 and 5x1 4:1:1: the last column and row have chroma samples of their own.
    std::vector<uint8_t> planes420 = {16, 16, 235, 16, 16, 235, 126, 126, 126, 16, 240, 16, 240, 240, 16, 240, 16};
    const HostFrame frame = decode("YUV4MPEG2 W3 H3 C420jpeg", planes420);
    EXPECT_EQ(frame.width(), 3);
    EXPECT_EQ(frame.at(2, 0).y, 4096);
    EXPECT_EQ(frame.at(0, 2).y, 2057);
    // Centred siting: pixel 2 lies three quarters of the way to the last chroma sample.
    EXPECT_EQ(frame.at(2, 2).cb, 1024);
    EXPECT_EQ(frame.at(2, 2).cr, -1024);
    // Five pixels at one chroma sample per four need two samples. The second sits on pixel 4
    // itself, so its value arrives unblended.
    std::vector<uint8_t> planes411 = {16, 16, 16, 16, 235, 16, 240, 240, 16};
    const HostFrame narrow = decode("YUV4MPEG2 W5 H1 C411", planes411);
    EXPECT_EQ(narrow.at(4, 0).y, 4096);
    EXPECT_EQ(narrow.at(4, 0).cb, 2048);
    EXPECT_EQ(narrow.at(4, 0).cr, -2048);
}

TEST(HostConversion, MonoHasNoColourAndAlphaIsSkipped) {
    // The stream has no chroma planes at all, so the neutral 0 has to be supplied by the
    // conversion.
    const HostFrame mono = decode("YUV4MPEG2 W2 H1 Cmono", {16, 235});
    EXPECT_EQ(mono.at(0, 0).y, 0);
    EXPECT_EQ(mono.at(1, 0).y, 4096);
    EXPECT_EQ(mono.at(1, 0).cb, 0);
    EXPECT_EQ(mono.at(1, 0).cr, 0);

    // The last two bytes are the alpha plane. They count towards the frame's size but must not
    // reach a pixel: Cr of pixel 1 comes from code 240, not from the 255 after it.
    const HostFrame alpha = decode("YUV4MPEG2 W2 H1 C444alpha", {235, 16, 240, 128, 16, 240, 0, 255});
    EXPECT_EQ(alpha.at(0, 0).y, 4096);
    EXPECT_EQ(alpha.at(1, 0).cr, 2048);
}

// 75% bars coded with `kr`, `kb` into limited codes of `bits` bits, 4:4:4, one pixel per bar.
std::vector<uint8_t> coded_bars(double kr, double kb, int bits) {
    const int bars[7][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};
    // Scale from 8-bit codes to the wanted depth: 1 for 8 bits, 4 for 10 bits.
    const double k = (1 << bits) / 256.0;
    std::vector<int> planes[3];
    for (const auto& bar : bars) {
        // Luma is the weighted sum of the bar's components at 75%. BT.601 blue gives 0.75 * 0.114
        // = 0.0855, which becomes code 16 + 219 * 0.0855 = 34.7, rounded to 35.
        const double y = 0.75 * (kr * bar[0] + (1.0 - kr - kb) * bar[1] + kb * bar[2]);
        // The divisors bring both colour differences into -0.5..0.5. For BT.601 blue, Cb is (0.75
        // - 0.0855) / 1.772 = 0.375, which becomes code 128 + 84 = 212.
        const double cb = (0.75 * bar[2] - y) / (2.0 * (1.0 - kb)), cr = (0.75 * bar[0] - y) / (2.0 * (1.0 - kr));
        planes[0].push_back(static_cast<int>(std::lround((16 + 219 * y) * k)));
        planes[1].push_back(static_cast<int>(std::lround((128 + 224 * cb) * k)));
        planes[2].push_back(static_cast<int>(std::lround((128 + 224 * cr) * k)));
    }
    std::vector<uint8_t> bytes;
    for (const auto& plane : planes) {
        for (const int code : plane) {
            bytes.push_back(static_cast<uint8_t>(code));
            // Deeper samples take two bytes, low byte first, as in the Y4M stream.
            if (bits > 8) bytes.push_back(static_cast<uint8_t>(code >> 8));
        }
    }
    return bytes;
}

TEST(HostConversion, BarsGiveTheDocumentedHostValues) {
    // 8- and 10-bit BT.601 bars: every component is (code - 16k) * 4096 / 219k
    // or (code - 128k) * 4096 / 224k, rounded; with code levels code * 4096 / 2^n.
    for (const int bits : {8, 10}) {
        SCOPED_TRACE(bits);
        const std::vector<uint8_t> planes = coded_bars(0.299, 0.114, bits);
        const std::string header = bits == 8 ? "YUV4MPEG2 W7 H1 C444" : "YUV4MPEG2 W7 H1 C444p10";
        for (const LevelMapping levels : {LevelMapping::Nominal, LevelMapping::Codes}) {
            const HostFrame frame = decode(header, planes, Reading{.levels = levels});
            // The expected values come from the level lines, applied to the rounded codes in
            // `planes` and not to the ideal bar colours, so rounding in coded_bars() does not
            // count as an error.
            const LevelLine luma = luma_line({.bit_depth = bits, .levels = levels});
            const LevelLine chroma = chroma_line({.bit_depth = bits, .levels = levels});
            for (int x = 0; x < 7; ++x) {
                int codes[3];
                for (int c = 0; c < 3; ++c) {
                    // Planes follow one another with seven samples each, so bar x of component c
                    // is sample c * 7 + x; the index doubles when a sample has two bytes.
                    const size_t at = static_cast<size_t>(c * 7 + x) * (bits > 8 ? 2 : 1);
                    codes[c] = bits > 8 ? planes[at] | planes[at + 1] << 8 : planes[at];
                }
                const YcPixel p = frame.at(x, 0);
                EXPECT_EQ(p.y, round_to_component((codes[0] - luma.offset) * luma.gain)) << "bar " << x;
                EXPECT_EQ(p.cb, round_to_component((codes[1] - chroma.offset) * chroma.gain)) << "bar " << x;
                EXPECT_EQ(p.cr, round_to_component((codes[2] - chroma.offset) * chroma.gain)) << "bar " << x;
            }
        }
    }
    // The figures themselves, at 8 bits: white 180 -> 3067, blue Y 35 -> 355, blue Cb 212 -> 1536.
    const HostFrame frame = decode("YUV4MPEG2 W7 H1 C444", coded_bars(0.299, 0.114, 8));
    // Fixed numbers guard against the level lines and the conversion sharing the same mistake,
    // which the comparison above could not show.
    EXPECT_EQ(frame.at(0, 0).y, 3067);
    EXPECT_EQ(frame.at(6, 0).y, 355);
    EXPECT_EQ(frame.at(6, 0).cb, 1536);
}

TEST(HostConversion, HdBarsKeepTheirCodesOrLandOnTheHostsBt601) {
    const std::vector<uint8_t> planes = coded_bars(0.2126, 0.0722, 8);
    // Coded: 75% blue is Y code 28 -> 224, yellow 168 -> 2843.
    const HostFrame coded =
        decode("YUV4MPEG2 W7 H1 C444", planes, Reading{.matrix = ColourMatrix::Bt709, .host = HostColour::Coded});
    // With its codes kept, BT.709 blue stays at 224, where the BT.601 bar of the previous test has
    // 355. That gap is what the conversion further down has to close.
    EXPECT_EQ(coded.at(6, 0).y, 224);
    EXPECT_EQ(coded.at(1, 0).y, 2843);
    // Converted: each bar within one code step of the host's own BT.601 bar.
    const HostFrame converted =
        decode("YUV4MPEG2 W7 H1 C444", planes, Reading{.matrix = ColourMatrix::Bt709, .host = HostColour::Bt601});
    // The order must match the bars in coded_bars(), because bar x is looked up here by its
    // column.
    const int bars[7][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};
    for (int x = 0; x < 7; ++x) {
        SCOPED_TRACE(x);
        const YcPixel want = bar_colour(bars[x][0], bars[x][1], bars[x][2], 0.75);
        const YcPixel got = converted.at(x, 0);
        // The divisions are between integers, so the tolerance is 18 for luma and 36 for chroma,
        // about one and two 8-bit code steps. Rounding errors of all three codes meet in the
        // matrix, which is why an exact match cannot be asked for.
        EXPECT_NEAR(got.y, want.y, 4096 / 219);
        EXPECT_NEAR(got.cb, want.cb, 4096 / 224 * 2);
        EXPECT_NEAR(got.cr, want.cr, 4096 / 224 * 2);
    }
}

// One frame of noise over every code of the format's depth.
std::vector<uint8_t> noise(const Y4mFormat& format, uint32_t seed) {
    std::vector<uint8_t> planes(format.frame_bytes());
    // A linear congruential generator: the same seed gives the same bytes on each run, and
    // unsigned overflow wraps by definition. The byte is taken from bit 16 upwards because the low
    // bits of such a generator repeat after short cycles.
    for (uint8_t& byte : planes) byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    if (format.bit_depth > 8) {
        // Odd positions are the high bytes. Keeping two of their bits limits the words to 0..1023,
        // so this fits 10-bit formats and no other depth above 8.
        for (size_t i = 1; i < planes.size(); i += 2) planes[i] &= 3;  // little-endian words below 1024
    }
    return planes;
}

TEST(HostConversion, ABandOfRowsIsConvertedAsInTheWholePicture) {
    // Noise, so that every row's resampled chroma depends on its neighbours.
    struct Case {
        const char* header;
        HostColour host;
    };
    const Case cases[] = {{"YUV4MPEG2 W64 H37 C420mpeg2", HostColour::Coded},
                          {"YUV4MPEG2 W63 H40 C420p10", HostColour::Coded},
                          {"YUV4MPEG2 W64 H40 C420jpeg", HostColour::Bt601},
                          {"YUV4MPEG2 W64 H40 C422", HostColour::Coded},
                          {"YUV4MPEG2 W64 H40 C444", HostColour::Bt601}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const Y4mFormat format = format_of(c.header);
        std::vector<uint8_t> planes = noise(format, 12345u);
        PictureFormat picture = picture_format_of(format);
        // A matrix other than the host's makes the cases with a BT.601 host go through a real
        // colour conversion.
        picture.matrix = ColourMatrix::Bt709;
        Result<HostConversion> conversion = HostConversion::create(picture, LevelMapping::Nominal, c.host);
        ASSERT_TRUE(conversion.ok()) << conversion.error();
        HostFrame whole;
        conversion.value().convert(y4m_planes(picture, planes), whole);
        // The bands cover the first and last rows, starts on odd rows that split a pair of lines
        // sharing chroma, and {36, 4}, which in the 37-row picture reaches past the bottom.
        for (const RowBand band : {RowBand{0, 1}, RowBand{1, 3}, RowBand{17, 1}, RowBand{20, 6}, RowBand{36, 4},
                                   RowBand{picture.height - 1, 1}}) {
            SCOPED_TRACE(band.first);
            // A fresh frame for each band, so that no row can be right merely because an earlier
            // band left it there.
            HostFrame part;
            conversion.value().convert(y4m_planes(picture, planes), part, band);
            // A band may ask for more rows than remain, so the comparison stops at the picture's
            // height: {36, 4} checks one row of 37.
            for (int32_t y = band.first; y < std::min(band.first + band.count, picture.height); ++y) {
                // Compares whole rows byte for byte, because a band must give identical results,
                // not merely close ones. Otherwise seams would appear where bands meet.
                EXPECT_EQ(std::memcmp(&part.at(0, y), &whole.at(0, y), sizeof(YcPixel) * size_t(picture.width)), 0)
                    << "row " << y;
            }
        }
    }
}

TEST(HostConversion, Coded420GoesStraightIntoHostFramesAsTheLibraryConvertsIt) {
    // Noise over every code, 8 and 10 bits, the stream's matrix kept or
    // BT.601 already; frames of two rows and wider ones, whole and in bands.
    struct Case {
        const char* header;
        ColourMatrix matrix;
        HostColour host;
    };
    // The widths 2, 34 and 130 leave two pixels over after blocks of 16, and a height of 2 has a
    // single chroma row, so row ends and picture edges are covered as well as the plain 64x40
    // case.
    const Case cases[] = {{"YUV4MPEG2 W64 H40 C420mpeg2", ColourMatrix::Bt709, HostColour::Coded},
                          {"YUV4MPEG2 W2 H2 C420mpeg2", ColourMatrix::Bt709, HostColour::Coded},
                          {"YUV4MPEG2 W130 H6 C420mpeg2", ColourMatrix::Bt601, HostColour::Bt601},
                          {"YUV4MPEG2 W64 H40 C420p10 XYSCSS=420P10", ColourMatrix::Bt2020, HostColour::Coded},
                          {"YUV4MPEG2 W34 H2 C420p10 XYSCSS=420P10", ColourMatrix::Bt709, HostColour::Coded}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const Y4mFormat format = format_of(c.header);
        std::vector<uint8_t> planes = noise(format, 777u);
        PictureFormat picture = picture_format_of(format);
        picture.matrix = c.matrix;
        // Set by hand for all cases, so the 10-bit headers, whose tag names no siting, are
        // converted like the mpeg2 ones.
        picture.siting = ChromaLocation::Left;
        Result<HostConversion> straight = HostConversion::create(picture, LevelMapping::Nominal, c.host);
        // The reference: the same picture, levels and host colour, but taken through
        // floating-point samples.
        Result<HostConversion> floats = HostConversion::through_floats(picture, LevelMapping::Nominal, c.host);
        ASSERT_TRUE(straight.ok() && floats.ok());
        HostFrame want, got;
        floats.value().convert(y4m_planes(picture, planes), want);
        straight.value().convert(y4m_planes(picture, planes), got);
        // Equality is exact, so the two routes must agree on rounding as well and can replace one
        // another without a visible change.
        EXPECT_TRUE(got.same_picture(want));
        HostFrame band;
        // Row 1 alone is the second line of a chroma pair, so the band starts in the middle of it.
        // The row exists even in the two-line pictures.
        straight.value().convert(y4m_planes(picture, planes), band, RowBand{1, 1});
        EXPECT_EQ(std::memcmp(&band.at(0, 1), &want.at(0, 1), sizeof(YcPixel) * size_t(picture.width)), 0);
    }
}

// The trip can be exact because one 8-bit code spans at least 16 host levels: 4096 / 256 with code
// levels, about 18.7 for limited luma. Rounding to a whole host level therefore moves a value by
// far less than half a code.
TEST(OutputConversion, EveryCodeComesBackAsItWent) {
    // Each 8-bit code, through the host and back, limited and full range, nominal and code levels.
    for (const ColourRange range : {ColourRange::Limited, ColourRange::Full}) {
        for (const LevelMapping levels : {LevelMapping::Nominal, LevelMapping::Codes}) {
            std::vector<uint8_t> planes(3 * 256);
            // All three planes carry the same ramp 0..255, so each code is tried as luma and as
            // both chroma components. Limited range includes codes such as 0 and 255, which
            // survive only if nothing is clipped on the way in.
            for (int c = 0; c < 256; ++c) planes[c] = planes[256 + c] = planes[512 + c] = static_cast<uint8_t>(c);
            const HostFrame frame = decode("YUV4MPEG2 W256 H1 C444", planes, Reading{.range = range, .levels = levels});
            // Depth and sampling stay at the defaults of PictureFormat; the range and the levels
            // have to match those used on the way in, or the codes would come back shifted.
            PictureFormat format;
            format.width = 256;
            format.height = 1;
            format.range = range;
            Result<OutputConversion> output = OutputConversion::create(format, levels);
            ASSERT_TRUE(output.ok()) << output.error();
            AlignedPlanes out(format, 1, true);
            output.value().convert(frame, out.planes());
            for (size_t p = 0; p < 3; ++p) {
                for (int c = 0; c < 256; ++c) ASSERT_EQ(out.planes()[p].data[c], c) << "plane " << p;
            }
        }
    }
}

TEST(OutputConversion, FourFourFourGivesTheCodesOfTheLevelLines) {
    // Nominal levels, limited range: Y = 16k + Y12 * 219k / 4096, C = 128k + C12 * 224k / 4096 (k = 2^(n-8)),
    // rounded and clipped to the codes; the values keep clear of halves.
    struct Case {
        int16_t host;
        uint16_t luma8, chroma8, luma16, chroma16;
    };
    // Host 1001 gives luma 16 + 1001 * 219 / 4096 = 69.5, code 70, and chroma 128 + 1001 * 224 /
    // 4096 = 182.7, code 183. At 16 bits the unrounded 8-bit values are scaled by 256, giving
    // 17797 and 46782. Host 4096 as chroma would be 352 and is clipped to 255.
    const Case cases[] = {
        {-32768, 0, 0, 0, 0},          {-2048, 0, 16, 0, 4096},           {-100, 11, 123, 2727, 31368},
        {0, 16, 128, 4096, 32768},     {1001, 70, 183, 17797, 46782},      {2000, 123, 237, 31471, 60768},
        {4096, 235, 255, 60160, 65535}, {32767, 255, 255, 65535, 65535},
    };
    const int32_t count = static_cast<int32_t>(std::size(cases));
    HostFrame frame(count, 1, count, 1);
    // One host value goes into all three components, so a single row tests the luma line and both
    // chroma lines.
    for (int32_t i = 0; i < count; ++i) frame.at(i, 0) = YcPixel{cases[i].host, cases[i].host, cases[i].host};
    for (const int32_t depth : {8, 16}) {
        PictureFormat format;
        format.width = count;
        format.height = 1;
        format.bit_depth = depth;
        Result<OutputConversion> output = OutputConversion::create(format, LevelMapping::Nominal);
        ASSERT_TRUE(output.ok()) << output.error();
        AlignedPlanes out(format, format.bytes_per_sample(), true);
        output.value().convert(frame, out.planes());
        for (int32_t i = 0; i < count; ++i) {
            // Reads sample i of a plane as an int at either depth, so that the comparisons below
            // look the same for 8 and 16 bits. The 16-bit samples are read in the machine's own
            // byte order.
            auto code = [&](size_t plane) -> int {
                const uint8_t* row = out.planes()[plane].data;
                return depth > 8 ? reinterpret_cast<const uint16_t*>(row)[i] : row[i];
            };
            const Case& c = cases[i];
            EXPECT_EQ(code(0), depth > 8 ? c.luma16 : c.luma8) << "host " << c.host << ", " << depth << " bits";
            EXPECT_EQ(code(1), depth > 8 ? c.chroma16 : c.chroma8) << "host " << c.host << ", " << depth << " bits";
            EXPECT_EQ(code(2), depth > 8 ? c.chroma16 : c.chroma8) << "host " << c.host << ", " << depth << " bits";
        }
    }
}

}  // namespace
