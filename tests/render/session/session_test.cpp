#include "render/session/session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "render/input/y4m_input.h"
#include "render/output/frame_output.h"
#include "render/pipeline/render_loop.h"
#include "render/session/frame_cache.h"
#include "tests/render/monitor.h"

namespace {

constexpr int32_t WIDTH = 64, HEIGHT = 48, FRAMES = 8;

// A 4:4:4 Y4M file whose frames differ: frame k has its own level and a ramp across.
std::string write_clip(const std::string& name) {
    const std::string path = testing::TempDir() + "/" + name;
    std::ofstream file(path, std::ios::binary);
    file << "YUV4MPEG2 W" << WIDTH << " H" << HEIGHT << " F25:1 Ip A1:1 C444\n";
    for (int32_t k = 0; k < FRAMES; ++k) {
        file << "FRAME\n";
        for (int32_t plane = 0; plane < 3; ++plane) {
            for (int32_t y = 0; y < HEIGHT; ++y) {
                for (int32_t x = 0; x < WIDTH; ++x) {
                    const int value = plane == 0 ? 16 + 20 * k + x * 2 : 128 + (plane == 1 ? 1 : -1) * (8 * k - y);
                    file.put(static_cast<char>(value));
                }
            }
        }
    }
    return path;
}

class CapturingOutput final : public FrameOutput {
public:
    const std::string& name() const override { return name_; }
    bool single_frame() const override { return false; }
    Status write(int32_t, const HostFrame& picture) override {
        frames.push_back(picture);
        return Done{};
    }
    Status finish() override { return Done{}; }
    std::vector<HostFrame> frames;

private:
    std::string name_ = "captured";
};

// The monitors the straight-through loop makes of every frame of `path`.
std::vector<HostFrame> monitors_straight_through(const std::string& path, const SettingValues& settings) {
    Result<std::unique_ptr<Y4mInput>> input = Y4mInput::open(path, ColourReading{});
    EXPECT_TRUE(input.ok()) << input.error();
    CapturingOutput output;
    EmulatedHost host(GetFilterTable());
    apply_settings(settings, host);
    host.init();
    Progress quiet(false, std::nullopt);
    const Result<int64_t> written = render_frames(*input.value(), output, host, FrameRange{}, quiet, StopToken());
    host.exit();
    EXPECT_TRUE(written.ok()) << written.error();
    return output.frames;
}

RenderJob job_of(const std::string& input) {
    RenderJob job;
    job.input = input;
    job.output = "/dev/null";
    job.quiet = true;
    return job;
}

TEST(Session, FramesInAnyOrderAreTheFramesOfTheStraightRun) {
    const std::string path = write_clip("session_clip.y4m");
    SettingValues settings = SettingValues::defaults();
    settings.tracks[TRACK_Y] = 20;
    settings.tracks[TRACK_WIDTH] = 4;
    settings.tracks[TRACK_SPAN] = 2;
    const std::vector<HostFrame> expected = monitors_straight_through(path, settings);
    ASSERT_EQ(expected.size(), size_t{FRAMES});

    Result<std::unique_ptr<Session>> session = Session::open(job_of(path), nullptr);
    ASSERT_TRUE(session.ok()) << session.error();
    for (const int32_t number : {5, 0, 7, 3, 3, 6, 1}) {
        SCOPED_TRACE(number);
        const Result<SessionFrame> shown = session.value()->frame(number, settings);
        ASSERT_TRUE(shown.ok()) << shown.error();
        EXPECT_TRUE(shown.value().monitor.same_picture(expected[static_cast<size_t>(number)]));
        EXPECT_EQ(shown.value().band.frame, number);
        EXPECT_EQ(shown.value().band.first_line, 20);
        EXPECT_EQ(shown.value().band.line_count, 4);
        EXPECT_FALSE(shown.value().marked.same_picture(shown.value().picture));
    }
    const Result<SessionFrame> past = session.value()->frame(FRAMES, settings);
    ASSERT_FALSE(past.ok());
    EXPECT_NE(past.error().find("frame 8 does not exist"), std::string::npos) << past.error();
}

TEST(Session, SettingsChangeFromFrameToFrameAndTheBandFollows) {
    RenderJob job = job_of("");
    job.pattern_width = 96;
    job.pattern_height = 64;
    job.pattern_length = 3;
    job.every_line = true;
    Result<std::unique_ptr<Session>> session = Session::open(job, nullptr);
    ASSERT_TRUE(session.ok()) << session.error();
    SettingValues settings = SettingValues::defaults();
    Result<SessionFrame> rows = session.value()->frame(1, settings);
    ASSERT_TRUE(rows.ok()) << rows.error();
    EXPECT_EQ(rows.value().band.line_count, 64);
    settings.checks[CHECK_VERTICAL] = true;
    Result<SessionFrame> columns = session.value()->frame(1, settings);
    ASSERT_TRUE(columns.ok()) << columns.error();
    EXPECT_TRUE(columns.value().band.vertical);
    EXPECT_EQ(columns.value().band.line_count, 96);
    EXPECT_FALSE(columns.value().monitor.same_picture(rows.value().monitor));
    const RgbPicture rgb = rgb_picture(columns.value().picture);
    ASSERT_EQ(rgb.bytes.size(), size_t{3 * 96 * 64});
    EXPECT_EQ(rgb.bytes[0], 191);  // the first bar, 75% white
}

TEST(Inputs, SeekGoesToAnyFrameBackOrForth) {
    const std::string path = write_clip("session_seek.y4m");
    Result<std::unique_ptr<Y4mInput>> straight = Y4mInput::open(path, ColourReading{});
    ASSERT_TRUE(straight.ok()) << straight.error();
    std::vector<HostFrame> frames(FRAMES);
    for (HostFrame& frame : frames) ASSERT_TRUE(straight.value()->read(frame).value());

    Result<std::unique_ptr<Y4mInput>> input = Y4mInput::open(path, ColourReading{});
    ASSERT_TRUE(input.ok()) << input.error();
    HostFrame frame;
    for (const int32_t number : {6, 2, 2, 7, 0}) {
        SCOPED_TRACE(number);
        ASSERT_TRUE(input.value()->seek(number).ok());
        const Result<bool> got = input.value()->read(frame);
        ASSERT_TRUE(got.ok() && got.value()) << (got.ok() ? "the end" : got.error());
        EXPECT_TRUE(frame.same_picture(frames[static_cast<size_t>(number)]));
    }
    ASSERT_TRUE(input.value()->seek(FRAMES + 3).ok());
    const Result<bool> end = input.value()->read(frame);
    ASSERT_TRUE(end.ok());
    EXPECT_FALSE(end.value());
}

TEST(FrameCache, DropsTheFramesFarthestFromThoseInUseBeyondItsLimit) {
    const size_t one_frame = HostFrame::with_margin(WIDTH, HEIGHT).storage().size() * sizeof(YcPixel);
    FrameCache cache(3 * one_frame);
    cache.use(4, 5);
    for (const int32_t number : {0, 4, 5, 9, 6}) fit_frame(cache.slot(number), WIDTH, HEIGHT);
    cache.use(4, 5);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_NE(cache.find(4), nullptr);
    EXPECT_NE(cache.find(5), nullptr);
    EXPECT_NE(cache.find(6), nullptr);
    EXPECT_EQ(cache.find(0), nullptr);
    EXPECT_EQ(cache.find(9), nullptr);
}

}  // namespace
