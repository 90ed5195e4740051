/*
 * Encodes tiny PNG images in memory, decodes them and compares the pixels as 16-bit values, then
 * checks the messages for bad data and bad paths. channels() regroups a decoded image by colour,
 * so expected values can be listed plane by plane. Damaged files are made by altering the bytes of
 * a good one, which keeps each case down to a single defect.
 */
#include "render/png_reader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/render/png_test_files.h"

namespace {

// Red (as 16-bit) of every pixel, then green, then blue.
std::vector<uint16_t> channels(const Rgb16Image& image) {
    std::vector<uint16_t> values;
    for (int c = 0; c < 3; ++c) {
        // The image has four values per pixel, hence the step of 4; the fourth, alpha, is left
        // out. Two pixels come out as R0, R1, G0, G1, B0, B1.
        for (size_t i = 0; i < image.rgba.size(); i += 4) values.push_back(image.rgba[i + static_cast<size_t>(c)]);
    }
    return values;
}

TEST(PngReader, DecodesEveryColourTypeToSixteenBitRgb) {
    spng_plte palette{};
    // Entry 0 is red and entry 1 blue, so the samples {0, 1} of the palette case must give a red
    // and a blue pixel.
    palette.n_entries = 2;
    palette.entries[0] = {255, 0, 0, 0};
    palette.entries[1] = {0, 0, 255, 0};
    // Samples of 8 bits widen by repeating the byte: 128 is 0x80 and becomes 0x8080, and 255
    // becomes 65535. Samples of 16 bits are listed low byte first, so 0x34, 0x12 means 0x1234. At
    // 1 bit the leftmost pixel is the highest bit, so 0x40 is a black pixel followed by a white
    // one.
    const struct {
        const char* label;
        uint8_t colour_type, depth;
        std::vector<uint8_t> samples;  // two pixels
        std::vector<uint16_t> expected;
        const spng_plte* palette;
    } cases[] = {
        {"grey 8", SPNG_COLOR_TYPE_GRAYSCALE, 8, {0, 255}, {0, 65535, 0, 65535, 0, 65535}, nullptr},
        {"grey 16", SPNG_COLOR_TYPE_GRAYSCALE, 16, {0x34, 0x12, 0xff, 0xff}, {0x1234, 65535, 0x1234, 65535, 0x1234, 65535}, nullptr},
        {"grey 1", SPNG_COLOR_TYPE_GRAYSCALE, 1, {0x40}, {0, 65535, 0, 65535, 0, 65535}, nullptr},
        {"grey alpha 8", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, {255, 0, 128, 255}, {65535, 0x8080, 65535, 0x8080, 65535, 0x8080}, nullptr},
        {"rgb 8", SPNG_COLOR_TYPE_TRUECOLOR, 8, {255, 0, 0, 0, 128, 255}, {65535, 0, 0, 0x8080, 0, 65535}, nullptr},
        {"rgb 16", SPNG_COLOR_TYPE_TRUECOLOR, 16, {0xcd, 0xab, 1, 0, 2, 0, 3, 0, 4, 0, 0xff, 0xff}, {0xabcd, 3, 1, 4, 2, 65535}, nullptr},
        {"rgba 8, alpha ignored", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, {255, 0, 0, 0, 0, 0, 255, 7}, {65535, 0, 0, 0, 0, 65535}, nullptr},
        {"palette", SPNG_COLOR_TYPE_INDEXED, 8, {0, 1}, {65535, 0, 0, 0, 0, 65535}, &palette},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> png = encode_test_png(2, 1, c.colour_type, c.depth, c.samples, c.palette);
        ASSERT_FALSE(png.empty());
        const Result<Rgb16Image> image = decode_png(png.data(), png.size());
        ASSERT_TRUE(image.ok()) << image.error();
        EXPECT_EQ(image.value().width, 2);
        EXPECT_EQ(image.value().height, 1);
        EXPECT_EQ(channels(image.value()), c.expected);
    }
}

TEST(PngReader, RefusesWhatDoesNotDecode) {
    std::vector<uint8_t> good = encode_test_png(4, 4, SPNG_COLOR_TYPE_GRAYSCALE, 8, std::vector<uint8_t>(16, 9));
    // The last 20 bytes are the 12-byte end chunk, the 4-byte checksum of the image data and the
    // last 4 bytes of that data.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 20));
    std::vector<uint8_t> corrupt = good;
    corrupt[good.size() - 20] ^= 0xff;  // inside the image data: its checksum fails
    // The header of a 100000 x 100000 image, which must be refused before any pixel is allocated.
    std::vector<uint8_t> huge = good;
    // Width and height start at byte 16, after the 8-byte signature and the length and type of the
    // header chunk, high byte first: 0x000186a0 is 100000. The header's checksum is not brought up
    // to date, so the size has to be refused before any complaint about the checksum.
    huge[16] = 0, huge[17] = 0x01, huge[18] = 0x86, huge[19] = 0xa0;
    huge[20] = 0, huge[21] = 0x01, huge[22] = 0x86, huge[23] = 0xa0;
    const std::string text = "GIF89a not a png";
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "not a valid PNG"},
        {"another format", std::vector<uint8_t>(text.begin(), text.end()), "not a valid PNG"},
        {"truncated", truncated, "not a valid PNG"},
        {"corrupt data", corrupt, "not a valid PNG"},
        {"huge", huge, "larger than the 8192x8192 limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // For the empty case data() may be null with a size of 0, and the call must still answer
        // with an ordinary failure.
        const Result<Rgb16Image> image = decode_png(c.bytes.data(), c.bytes.size());
        ASSERT_FALSE(image.ok());
        EXPECT_NE(image.error().find(c.message), std::string::npos) << image.error();
    }
}

TEST(PngReader, FileErrorsNameThePath) {
    const Result<Rgb16Image> missing = read_png_file("/nonexistent/a.png");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "/nonexistent/a.png: cannot open: No such file or directory");

    const std::string path = testing::TempDir() + "/png_reader_garbage.png";
    // The eight signature bytes are right and only what follows is no chunk, so the refusal must
    // come from the contents. The temporary stream is closed at the end of the statement, before
    // the file is read.
    std::ofstream(path) << "\x89PNG\r\n\x1a\ngarbage";
    const Result<Rgb16Image> garbage = read_png_file(path);
    ASSERT_FALSE(garbage.ok());
    // Finding the text at position 0 means that the message starts with the path; what comes after
    // the prefix is left open.
    EXPECT_EQ(garbage.error().rfind(path + ": not a valid PNG", 0), 0u) << garbage.error();
    std::remove(path.c_str());
}

}  // namespace
