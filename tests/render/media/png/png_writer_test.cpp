/*
 * Writes frames as PNG through an OutputSet and checks both the stored pixels and the text of a
 * failed write. The round trip opens a target, writes, commits, and only then reads the file back
 * to compare it with yc_to_rgb applied to the source pixels.
 */
#include "render/media/png/png_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "emuhost/rgb_conversion.h"
#include "render/files/output_set.h"
#include "render/media/png/png_reader.h"

using namespace vistrace;

namespace {

TEST(PngWriter, WritesEightBitRgbThroughTheHostConversion) {
    HostFrame frame = HostFrame::with_margin(3, 2);
    // The last two luma values lie outside 0..4096, so the file must also hold what yc_to_rgb
    // gives for such input.
    const YcPixel pixels[6] = {{0, 0, 0}, {4096, 0, 0}, {2048, 1000, -700}, {919, -518, 1536}, {-50, 0, 0}, {9000, 0, 0}};
    for (int i = 0; i < 6; ++i) frame.at(i % 3, i / 3) = pixels[i];
    const std::string path = testing::TempDir() + "/png_writer_frame.png";
    OutputSet outputs;
    Result<OutputTarget*> target = outputs.open(path, path);
    ASSERT_TRUE(target.ok()) << target.error();
    const Status written = write_png(*target.value(), frame);
    ASSERT_TRUE(written.ok()) << written.error();
    ASSERT_TRUE(outputs.commit().ok());

    const Result<Rgb16Image> back = read_png_file(path);
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_EQ(back.value().width, 3);
    ASSERT_EQ(back.value().height, 2);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const RgbPixel want = yc_to_rgb(pixels[i]);
        const uint16_t* got = &back.value().rgba[static_cast<size_t>(i) * 4];
        // The reader widens 8-bit samples to 16 bits, and 255 * 257 is 65535.
        EXPECT_EQ(got[0], want.r * 257);
        EXPECT_EQ(got[1], want.g * 257);
        EXPECT_EQ(got[2], want.b * 257);
    }
    std::remove(path.c_str());
}

TEST(PngWriter, AFullDeviceGivesTheSystemsReason) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    OutputSet outputs;
    // The first argument is what gets opened and the second is the name that errors show, hence
    // "full.png" in the message below.
    Result<OutputTarget*> target = outputs.open("/dev/full", "full.png");
    ASSERT_TRUE(target.ok()) << target.error();
    const Status written = write_png(*target.value(), HostFrame::with_margin(64, 64));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "full.png: cannot write: No space left on device");
}

}  // namespace
