/*
 * Writes Y4M streams through an OutputSet and checks what reaches the disk. A complete run opens
 * the output, writes frames numbered from 0, calls finish and then commits the set; until that
 * commit, nothing exists under the final name. The result is read back with Y4mReader. The other
 * test leaves out finish and commit, and then tries a folder that does not exist.
 */
#include "render/media/y4m/y4m_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "render/media/y4m/y4m_reader.h"

using namespace vistrace;

namespace {

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(Y4mOutput, WritesAStreamTheReaderReadsBack) {
    const std::string path = testing::TempDir() + "/y4m_output_stream.y4m";
    StreamTraits traits;
    traits.frame_rate = "50:1";
    traits.encoding.range = ColourRange::Full;
    OutputSet outputs;
    Result<std::unique_ptr<Y4mOutput>> output = Y4mOutput::open(outputs, path, traits, 8);
    ASSERT_TRUE(output.ok()) << output.error();
    HostFrame frame = HostFrame::with_margin(3, 2);
    // In a 3 x 2 frame, pixel (2, 1) is sample 1 * 3 + 2 = 5 of the luma plane. The first chroma
    // plane starts at sample 6, where neutral chroma is stored as 128.
    frame.at(2, 1) = YcPixel{4096, 0, 0};
    for (int32_t n = 0; n < 2; ++n) ASSERT_TRUE(output.value()->write(n, frame).ok());
    ASSERT_TRUE(output.value()->finish().ok());
    EXPECT_FALSE(std::filesystem::exists(path));  // only the temporary file until the run commits
    ASSERT_TRUE(outputs.commit().ok());

    std::istringstream stream(contents(path));
    Result<Y4mReader> reader = Y4mReader::open(stream, path);
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_EQ(reader.value().format().colour_space, "444");
    EXPECT_EQ(reader.value().format().range, StreamRange::Full);
    EXPECT_EQ(reader.value().format().frame_rate, "50:1");
    std::vector<uint8_t> planes;
    for (int n = 0; n < 2; ++n) {
        const Result<bool> got = reader.value().read_frame(planes);
        ASSERT_TRUE(got.ok() && got.value());
        EXPECT_EQ(planes[5], 255);  // full-range white
        EXPECT_EQ(planes[0], 0);
        EXPECT_EQ(planes[6], 128);
    }
    EXPECT_FALSE(reader.value().read_frame(planes).value());
    std::remove(path.c_str());
}

TEST(Y4mOutput, AnUnfinishedStreamLeavesNoFile) {
    const std::string path = testing::TempDir() + "/y4m_output_abandoned.y4m";
    {
        // Neither finish nor commit is called. At the end of the block the output is destroyed
        // before the OutputSet it was opened from, since locals go in reverse order.
        OutputSet outputs;
        Result<std::unique_ptr<Y4mOutput>> output = Y4mOutput::open(outputs, path, StreamTraits{}, 16);
        ASSERT_TRUE(output.ok());
        ASSERT_TRUE(output.value()->write(0, HostFrame::with_margin(2, 2)).ok());
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    OutputSet outputs;
    const Result<std::unique_ptr<Y4mOutput>> unwritable =
        Y4mOutput::open(outputs, "/nonexistent/o.y4m", StreamTraits{}, 8);
    ASSERT_FALSE(unwritable.ok());
    // The failure shows at open, before any frame is written, and it names both the requested path
    // and the folder.
    EXPECT_EQ(unwritable.error(), "/nonexistent/o.y4m: cannot create a file in /nonexistent: No such file or directory");
}

}  // namespace
