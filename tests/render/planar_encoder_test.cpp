/*
 * Checks PlanarEncoder mainly by a round trip: codes decoded by PlanarDecoder and encoded again
 * with the same encoding have to come back. With BT.601 they must match exactly, even outside the
 * nominal range, while BT.709 is allowed one code of difference over the middle codes. A second
 * test compares 16-bit output with worked values, byte order and clamping included.
 */
#include "render/planar_encoder.h"

#include <gtest/gtest.h>

#include "render/planar_decoder.h"

namespace {

// A 256 x 1 4:4:4 frame holding every 8-bit code in Y, Cb and (reversed) Cr.
std::vector<uint8_t> every_code() {
    std::vector<uint8_t> planes(3 * 256);
    for (int i = 0; i < 256; ++i) {
        planes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        planes[static_cast<size_t>(256 + i)] = static_cast<uint8_t>(i);
        // Cr runs backwards so that exchanged Cb and Cr planes would not go unnoticed.
        planes[static_cast<size_t>(512 + i)] = static_cast<uint8_t>(255 - i);
    }
    return planes;
}

TEST(PlanarEncoder, EightBitCodesComeBackAsTheyWentIn) {
    const Result<Y4mFormat> format = parse_y4m_header("YUV4MPEG2 W256 H1 C444");
    ASSERT_TRUE(format.ok());
    const std::vector<uint8_t> codes = every_code();
    for (const ColourRange range : {ColourRange::Limited, ColourRange::Full}) {
        for (const LevelMapping levels : {LevelMapping::Nominal, LevelMapping::Codes}) {
            for (const ColourMatrix matrix : {ColourMatrix::Bt601, ColourMatrix::Bt709}) {
                SCOPED_TRACE(testing::Message() << "range " << static_cast<int>(range) << ", levels "
                                                << static_cast<int>(levels) << ", matrix " << static_cast<int>(matrix));
                YcEncoding encoding;
                encoding.range = range;
                encoding.levels = levels;
                encoding.matrix = matrix;
                HostFrame frame = HostFrame::with_margin(256, 1);
                PlanarDecoder(format.value(), encoding).decode(codes.data(), frame);
                const PlanarEncoder encoder(encoding, 8);
                std::vector<uint8_t> back(encoder.frame_bytes(256, 1));
                encoder.encode(frame, back.data());
                if (matrix == ColourMatrix::Bt601) {
                    // An exact match is possible because one 8-bit code spans at least 16 host
                    // units (4096 / 255 = 16.06 in full range), so rounding to a whole host unit
                    // cannot reach the next code.
                    EXPECT_EQ(back, codes);
                } else {
                    // The matrix mixes the components; codes far outside the
                    // nominal range leave the 16-bit host range or 0..255.
                    for (size_t i = 0; i < codes.size(); ++i) {
                        // `index` is the place within the plane, not the code. Cr holds 255 -
                        // index, but the limits mirror each other (255 - 32 = 223), so the same
                        // codes are left out in all three planes.
                        const int code = codes[i] , index = static_cast<int>(i % 256);
                        if (index < 32 || index > 223) continue;
                        EXPECT_NEAR(back[i], code, 1) << "sample " << i;
                    }
                }
            }
        }
    }
}

TEST(PlanarEncoder, SixteenBitOutputIsLittleEndianAndClamped) {
    HostFrame frame = HostFrame::with_margin(3, 1);
    frame.at(0, 0) = YcPixel{0, -2048, 2048};
    frame.at(1, 0) = YcPixel{4096, 0, 0};
    // Each component lies beyond what 16 bits can hold after scaling. Cb, for one, comes to 32768
    // - 4000 * 14 = -23232 and must end at 0 instead of wrapping round.
    frame.at(2, 0) = YcPixel{8191, -4000, 32767};
    const PlanarEncoder encoder(YcEncoding{}, 16);
    std::vector<uint8_t> planes(encoder.frame_bytes(3, 1));
    // Three planes of three samples at two bytes each.
    ASSERT_EQ(planes.size(), 18u);
    encoder.encode(frame, planes.data());
    // Puts a sample together from its low and high byte; plane 2, x 1 starts at byte (2 * 3 + 1) *
    // 2 = 14.
    const auto word = [&planes](size_t plane, size_t x) { return planes[(plane * 3 + x) * 2] | planes[(plane * 3 + x) * 2 + 1] << 8; };
    EXPECT_EQ(word(0, 0), 4096);   // limited black: 16 << 8
    EXPECT_EQ(word(0, 1), 60160);  // limited white: 235 << 8
    EXPECT_EQ(word(0, 2), 65535);  // beyond white: clamped
    EXPECT_EQ(word(1, 0), 4096);   // Cb -2048: 16 << 8
    EXPECT_EQ(word(1, 1), 32768);
    EXPECT_EQ(word(1, 2), 0);
    EXPECT_EQ(word(2, 0), 61440);  // Cr 2048: 240 << 8
    EXPECT_EQ(word(2, 2), 65535);
}

}  // namespace
