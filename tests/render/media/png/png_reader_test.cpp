/*
 * Feeds PNG data to decode_png and read_png_file and checks the 16-bit RGB pixels or the error
 * that comes back. Valid images are encoded by the shared test helper. Broken ones are made either
 * by editing the encoded bytes in place, or by splitting the file with chunks_of, changing the
 * list and joining it again with png_of. The second way recomputes the checksums, so a changed
 * chunk stays valid unless the test asks for a bad one.
 */
#include "render/media/png/png_reader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/render/png_test_files.h"

using namespace vistrace;

namespace {

// Red (as 16-bit) of every pixel, then green, then blue.
std::vector<uint16_t> channels(const Rgb16Image& image) {
    std::vector<uint16_t> values;
    for (int c = 0; c < 3; ++c) {
        // Pixels are four values wide; stepping by 4 and adding c picks one channel, and the
        // fourth value is never looked at.
        for (size_t i = 0; i < image.rgba.size(); i += 4) values.push_back(image.rgba[i + static_cast<size_t>(c)]);
    }
    return values;
}

TEST(PngReader, DecodesEveryColourTypeToSixteenBitRgb) {
    spng_plte palette{};
    palette.n_entries = 2;
    palette.entries[0] = {255, 0, 0, 0};
    palette.entries[1] = {0, 0, 255, 0};
    // Samples of 8 bits widen by a factor of 257, so 128 becomes 0x8080 and 255 becomes 65535.
    // Samples of 16 bits are listed low byte first: 0x34, 0x12 is 0x1234. At one bit the pixels
    // are packed from the top bit down, so 0x40 (binary 01000000) is a black pixel followed by a
    // white one.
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
    // The file ends with the 4-byte checksum of the image data and the 12-byte IEND chunk, 16
    // bytes in all. Cutting 20 bytes therefore also takes the last 4 bytes of image data, and the
    // byte at size - 20 is the first of those 4.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 20));
    std::vector<uint8_t> corrupt = good;
    corrupt[good.size() - 20] ^= 0xff;  // inside the image data: its checksum fails
    // The header of a 100000 x 100000 image, which must be refused before any pixel is allocated.
    std::vector<uint8_t> huge = good;
    // Width and height follow the 8-byte signature and the 4-byte length and type of IHDR, so they
    // sit at bytes 16 and 20, high byte first: 0x000186a0 is 100000. The header checksum is not
    // updated, so the size has to be reported ahead of any checksum error.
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
        // For the empty case data() may be a null pointer, passed with a size of 0.
        const Result<Rgb16Image> image = decode_png(c.bytes.data(), c.bytes.size());
        ASSERT_FALSE(image.ok());
        EXPECT_NE(image.error().find(c.message), std::string::npos) << image.error();
    }
}

// A PNG rebuilt chunk by chunk, so single chunks can be damaged, added or changed.
struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
    // Makes png_of write a wrong checksum while the length, type and data stay intact.
    bool bad_crc = false;
};

// The checksum PNG uses, taken over a chunk's type and data but not its length. It starts from all
// ones and is inverted at the end.
uint32_t crc32_of(const std::string& type, const std::vector<uint8_t>& data) {
    uint32_t crc = 0xffffffffu;
    const auto add = [&crc](uint8_t byte) {
        crc ^= byte;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only when a 1 is shifted out.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    };
    for (const char c : type) add(static_cast<uint8_t>(c));
    for (const uint8_t byte : data) add(byte);
    return ~crc;
}

// Splits a PNG into its chunks and drops their checksums, which png_of computes afresh. It expects
// a well-formed file, because each length is used as it stands.
std::vector<Chunk> chunks_of(const std::vector<uint8_t>& png) {
    std::vector<Chunk> chunks;
    // The first chunk starts after the 8-byte signature. Length, type and checksum take 4 bytes
    // each, so a chunk occupies 12 bytes more than its data, and fewer than 12 remaining bytes
    // cannot hold one.
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 | size_t{png[at + 2]} << 8 | png[at + 3];
        chunks.push_back({std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                          std::vector<uint8_t>(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                               png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length))});
        at += 12 + length;
    }
    return chunks;
}

std::vector<uint8_t> png_of(const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // PNG stores its integers high byte first: 13 is written as 00 00 00 0d.
    const auto put32 = [&png](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(value >> shift));
    };
    for (const Chunk& chunk : chunks) {
        put32(static_cast<uint32_t>(chunk.data.size()));
        png.insert(png.end(), chunk.type.begin(), chunk.type.end());
        png.insert(png.end(), chunk.data.begin(), chunk.data.end());
        // Flipping one bit guarantees a mismatch, whatever the right checksum is.
        put32(crc32_of(chunk.type, chunk.data) ^ (chunk.bad_crc ? 1u : 0u));
    }
    return png;
}

TEST(PngReader, DamagedChunksAndEmptyClaimsAreErrors) {
    const std::vector<Chunk> good =
        chunks_of(encode_test_png(4, 4, SPNG_COLOR_TYPE_GRAYSCALE, 8, std::vector<uint8_t>(16, 9)));
    // The cases below pick chunks by index, so the layout has to be exactly this one.
    ASSERT_EQ(good.size(), 3u);  // IHDR, IDAT, IEND
    const Chunk text{"tEXt", {'a', 0, 'b'}};
    const auto damaged = [&](size_t index) {
        std::vector<Chunk> chunks = good;
        chunks[index].bad_crc = true;
        return chunks;
    };
    std::vector<Chunk> claims_more = good;  // 8192 x 8192 from 4x4's few bytes of image data
    // 0x00002000 is 8192, the largest side allowed. The size limit thus lets the header through,
    // and the refusal has to come from comparing the claim with the size of the file.
    claims_more[0].data[0] = 0, claims_more[0].data[1] = 0, claims_more[0].data[2] = 0x20, claims_more[0].data[3] = 0;
    claims_more[0].data[4] = 0, claims_more[0].data[5] = 0, claims_more[0].data[6] = 0x20, claims_more[0].data[7] = 0;
    // A bad checksum behind the image data must fail too, so decoding cannot stop at the last
    // pixel: the "end CRC" and "text CRC after the image" cases cover that.
    const struct {
        const char* label;
        std::vector<Chunk> chunks;
        const char* message;
    } cases[] = {
        {"image data CRC", damaged(1), "invalid chunk checksum"},
        {"end CRC", damaged(2), "invalid chunk checksum"},
        {"text CRC before the image", {good[0], {"tEXt", {'a', 0, 'b'}, true}, good[1], good[2]}, "invalid chunk checksum"},
        {"text CRC after the image", {good[0], good[1], {"tEXt", {'a', 0, 'b'}, true}, good[2]}, "invalid chunk checksum"},
        {"8192x8192 claimed", claims_more, "claims 8192x8192 but the file holds only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> png = png_of(c.chunks);
        const Result<Rgb16Image> image = decode_png(png.data(), png.size());
        ASSERT_FALSE(image.ok());
        EXPECT_NE(image.error().find(c.message), std::string::npos) << image.error();
    }
    // The same text chunk with a right checksum is accepted, which shows that the damage caused
    // the errors above and not the chunk's presence.
    const std::vector<uint8_t> with_text = png_of({good[0], text, good[1], good[2]});
    EXPECT_TRUE(decode_png(with_text.data(), with_text.size()).ok());
}

TEST(PngReader, AnAnimatedPngIsReadAsItsDefaultImage) {
    const std::vector<Chunk> still =
        chunks_of(encode_test_png(4, 4, SPNG_COLOR_TYPE_GRAYSCALE, 8, std::vector<uint8_t>(16, 9)));
    // An acTL chunk ahead of the image data marks a PNG as animated; its first four bytes announce
    // 2 frames. No frame chunks follow, so the default image is all there is to decode.
    const std::vector<uint8_t> animated = png_of({still[0], {"acTL", {0, 0, 0, 2, 0, 0, 0, 0}}, still[1], still[2]});
    const Result<Rgb16Image> image = decode_png(animated.data(), animated.size());
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_TRUE(image.value().animated);
    const std::vector<uint8_t> plain = png_of(still);
    EXPECT_FALSE(decode_png(plain.data(), plain.size()).value().animated);
}

TEST(PngReader, FileErrorsNameThePath) {
    const Result<Rgb16Image> missing = read_png_file("/nonexistent/a.png");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "/nonexistent/a.png: cannot open: No such file or directory");

    const std::string path = testing::TempDir() + "/png_reader_garbage.png";
    // The signature is correct, so looking at the first 8 bytes alone would not reject this file.
    std::ofstream(path) << "\x89PNG\r\n\x1a\ngarbage";
    const Result<Rgb16Image> garbage = read_png_file(path);
    ASSERT_FALSE(garbage.ok());
    EXPECT_EQ(garbage.error().rfind(path + ": not a valid PNG", 0), 0u) << garbage.error();
    std::remove(path.c_str());
}

}  // namespace
