#include "render/media/y4m/y4m_input.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/render/monitor.h"

namespace {

// One line of ffmpeg's smptebars (limited-range 75% bars), made with
//   ffmpeg -f lavfi -i smptebars=size=720x4 -frames 1 -pix_fmt yuv444p -f yuv4mpegpipe smptebars-720x4.y4m
const std::string SMPTEBARS = std::string(VISTRACE_SOURCE_DIR) + "/tests/fixtures/smptebars-720x4.y4m";

// The first row of the fixture repeated down a 720 x 576 frame.
HostFrame smptebars_frame(const ColourReading& reading) {
    Result<std::unique_ptr<Y4mInput>> input = Y4mInput::open(SMPTEBARS, reading);
    EXPECT_TRUE(input.ok()) << input.error();
    HostFrame line;
    const Result<bool> got = input.value()->read(line);
    EXPECT_TRUE(got.ok() && got.value());
    HostFrame frame = HostFrame::with_margin(720, 576);
    frame.copy_picture_from(&line.at(0, 0), 0);  // stride 0: the same row every time
    return frame;
}

TEST(Y4mInput, FfmpegsLimitedRangeBarsLandOnTheDefaultTargetMarks) {
    // 8-bit chroma comes in steps of 4096 / 224 = 18 host units, so a bar lies
    // within one canvas pixel of its mark's centre.
    const HostFrame scope = vectorscope_points(smptebars_frame(ColourReading{}), 100);
    for (const VectorTarget& target : TARGETS_DEFAULT) {
        SCOPED_TRACE(testing::Message() << "mark of pen " << target.pen);
        EXPECT_TRUE(point_near(scope, target_centre(target, 720, 576), 1));
    }
}

TEST(Y4mInput, CountsTheFramesOfAFileAndCarriesItsTraits) {
    const std::string path = testing::TempDir() + "/y4m_input_count.y4m";
    {
        std::ofstream file(path, std::ios::binary);
        file << "YUV4MPEG2 W2 H2 F30000:1001 Ib A1:1 C444 XCOLORRANGE=FULL\n";
        for (int i = 0; i < 3; ++i) file << "FRAME\n" << std::string(12, '\x80');
    }
    Result<std::unique_ptr<Y4mInput>> input = Y4mInput::open(path, ColourReading{});
    ASSERT_TRUE(input.ok()) << input.error();
    EXPECT_EQ(input.value()->frame_count(), 3);
    EXPECT_EQ(input.value()->traits().encoding.range, ColourRange::Full);
    EXPECT_EQ(input.value()->traits().frame_rate, "30000:1001");
    EXPECT_EQ(input.value()->traits().interlace, 'b');

    ColourReading limited;
    limited.range = ColourRange::Limited;
    Result<std::unique_ptr<Y4mInput>> overridden = Y4mInput::open(path, limited);
    ASSERT_TRUE(overridden.ok());
    EXPECT_EQ(overridden.value()->traits().encoding.range, ColourRange::Limited);
    std::remove(path.c_str());
}

TEST(Y4mInput, AMissingFileIsNamed) {
    const Result<std::unique_ptr<Y4mInput>> input = Y4mInput::open("/nonexistent/clip.y4m", ColourReading{});
    ASSERT_FALSE(input.ok());
    EXPECT_EQ(input.error(), "/nonexistent/clip.y4m: cannot open: No such file or directory");
}

}  // namespace
