/*
 * Exercises reading a numbered run of PNG files as video frames: where the run starts and stops,
 * when the frame size is fixed, and how an error names its file and frame. Each test writes tiny
 * images into a folder of its own, builds a PngInput on the pattern for that folder, and drives it
 * through open, read, skip or seek. The folder is emptied before a test and removed after it, so
 * the files a test writes are the whole sequence it sees.
 */
#include "render/media/png/png_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "emuhost/rgb_conversion.h"
#include "tests/render/png_test_files.h"

using namespace vistrace;

namespace {

class PngSequence : public testing::Test {
protected:
    void SetUp() override {
        // The running test's name is part of the folder name, so different tests of this fixture
        // can run side by side without deleting each other's files.
        folder_ = std::filesystem::path(testing::TempDir()) /
                  ("png_input_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run killed before TearDown can leave frames behind, and a leftover f004.png would
        // close the gap that a test relies on.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // An RGB image whose every pixel is (grey, 0, 255 - grey).
    void write_frame(int number, uint32_t width, uint32_t height, uint8_t grey) {
        std::vector<uint8_t> samples(size_t{width} * height * 3);
        for (size_t i = 0; i < samples.size(); i += 3) {
            samples[i] = grey;
            samples[i + 1] = 0;
            samples[i + 2] = static_cast<uint8_t>(255 - grey);
        }
        const std::vector<uint8_t> png = encode_test_png(width, height, SPNG_COLOR_TYPE_TRUECOLOR, 8, samples);
        std::ofstream file(path(number), std::ios::binary);
        file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    // Must spell numbers as pattern() does, or the input would not find the files: 2 gives
    // f002.png.
    std::string path(int number) const {
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.png", number);
        return (folder_ / name).string();
    }
    SequencePattern pattern() const { return SequencePattern::parse((folder_ / "f%03d.png").string()).value(); }

    std::filesystem::path folder_;
};

TEST_F(PngSequence, RunsFromItsFirstNumberToTheFirstGap) {
    // The greys 50, 100 and 150 differ, so a frame delivered twice or out of order fails the
    // comparison below.
    for (int n = 1; n <= 3; ++n) write_frame(n, 4, 2, static_cast<uint8_t>(n * 50));
    write_frame(5, 4, 2, 0);  // after the gap at 4: not part of the sequence
    PngInput input(pattern(), std::nullopt);
    EXPECT_EQ(input.frame_count(), 3);
    HostFrame frame;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const Result<bool> got = input.read(frame);
        ASSERT_TRUE(got.ok()) << got.error();
        ASSERT_TRUE(got.value());
        const YcPixel want = rgb_to_yc(static_cast<uint8_t>(n * 50), 0, static_cast<uint8_t>(255 - n * 50));
        EXPECT_EQ(frame.at(3, 1).y, want.y);
        EXPECT_EQ(frame.at(3, 1).cb, want.cb);
        EXPECT_EQ(frame.at(3, 1).cr, want.cr);
    }
    // The end of the sequence is a successful result holding false, not an error.
    const Result<bool> end = input.read(frame);
    ASSERT_TRUE(end.ok());
    EXPECT_FALSE(end.value());
}

TEST_F(PngSequence, StartsWhereToldAndAtZeroWhenThereIsOne) {
    for (int n = 0; n <= 3; ++n) write_frame(n, 2, 2, 0);
    EXPECT_EQ(PngInput(pattern(), std::nullopt).frame_count(), 4);
    // Starting at 2 leaves frames 2 and 3 of the four.
    EXPECT_EQ(PngInput(pattern(), 2).frame_count(), 2);
}

TEST_F(PngSequence, AFrameOfAnotherSizeIsRefusedByNameAndNumber) {
    write_frame(0, 4, 2, 0);
    write_frame(1, 4, 2, 0);
    // 2x4 has as many pixels as 4x2, so comparing pixel counts alone would let this frame through.
    write_frame(2, 2, 4, 0);
    PngInput input(pattern(), std::nullopt);
    HostFrame frame;
    ASSERT_TRUE(input.read(frame).ok());
    // The skipped frame still counts: the next read is of frame 2, as the message must say.
    ASSERT_TRUE(input.skip().ok());
    const Result<bool> got = input.read(frame);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), path(2) + ": frame 2 is 2x4 but the sequence started at 4x2");
}

TEST_F(PngSequence, TheSizeIsKnownOnceOpenedAndHoldsForAFrameSoughtFirst) {
    write_frame(0, 4, 2, 0);
    write_frame(1, 4, 2, 0);
    write_frame(2, 2, 4, 0);
    PngInput input(pattern(), std::nullopt);
    ASSERT_TRUE(input.open().ok());
    EXPECT_EQ(input.traits().width, 4);
    EXPECT_EQ(input.traits().height, 2);
    // Frames 0 and 1 are never read here, so the 4x2 in the message can only come from open().
    ASSERT_TRUE(input.seek(2).ok());
    HostFrame frame;
    const Result<bool> got = input.read(frame);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), path(2) + ": frame 2 is 2x4 but the sequence started at 4x2");
}

TEST_F(PngSequence, AFirstFileThatIsNoPngFailsTheOpening) {
    std::ofstream(path(0)) << "not a png";
    PngInput input(pattern(), std::nullopt);
    const Status opened = input.open();
    ASSERT_FALSE(opened.ok());
    // rfind with position 0 tests for a prefix, which leaves the text after it free.
    EXPECT_EQ(opened.error().rfind(path(0) + ": not a valid PNG", 0), 0u) << opened.error();
    EXPECT_NE(opened.error().find("(frame 0)"), std::string::npos) << opened.error();
}

TEST_F(PngSequence, AnUndecodableFrameIsNamed) {
    write_frame(0, 2, 2, 0);
    std::ofstream(path(1)) << "not a png";
    PngInput input(pattern(), std::nullopt);
    HostFrame frame;
    ASSERT_TRUE(input.read(frame).ok());
    const Result<bool> got = input.read(frame);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().rfind(path(1) + ": not a valid PNG", 0), 0u) << got.error();
    EXPECT_NE(got.error().find("(frame 1)"), std::string::npos) << got.error();
}

}  // namespace
