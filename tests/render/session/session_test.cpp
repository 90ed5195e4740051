/*
 * Tests a Session from the outside: frames asked for in any order, with settings that change
 * between requests, must equal those of one straight run from first to last. Further tests cover
 * the parts this rests on, the seeking of the inputs and the frame cache's choice of what to drop.
 * The final tests run two sessions on two threads of one process and compare their output files
 * with those of separate processes, which would show any state the sessions share by mistake.
 */
#include "render/session/session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "render/conversion/light_transfer.h"
#include "render/media/y4m/y4m_input.h"
#include "render/media/frame_output.h"
#include "render/media/pattern/pattern_input.h"
#include "render/media/png/png_input.h"
#include "render/pipeline/render_loop.h"
#include "render/base/fit_frame.h"
#include "render/session/frame_cache.h"
#include "tests/render/capturing_output.h"
#include "tests/render/monitor.h"
#include "tests/render/png_test_files.h"

namespace {

constexpr int32_t WIDTH = 64, HEIGHT = 48, FRAMES = 8;

// A 4:4:4 Y4M file whose frames differ: frame k has its own level and a ramp across.
std::string write_clip(const std::string& name) {
    const std::string path = testing::TempDir() + "/" + name;
    std::ofstream file(path, std::ios::binary);
    // C444 means that all three planes have full size, so each FRAME line is followed by 3 * 64 *
    // 48 bytes.
    file << "YUV4MPEG2 W" << WIDTH << " H" << HEIGHT << " F25:1 Ip A1:1 C444\n";
    for (int32_t k = 0; k < FRAMES; ++k) {
        file << "FRAME\n";
        for (int32_t plane = 0; plane < 3; ++plane) {
            for (int32_t y = 0; y < HEIGHT; ++y) {
                for (int32_t x = 0; x < WIDTH; ++x) {
                    // The cast keeps the low byte: luma in the last column of frame 7 is 16 + 140
                    // + 126 = 282 and is stored as 26. The two chroma planes move in opposite
                    // directions around 128, from frame to frame and from row to row.
                    const int value = plane == 0 ? 16 + 20 * k + x * 2 : 128 + (plane == 1 ? 1 : -1) * (8 * k - y);
                    file.put(static_cast<char>(value));
                }
            }
        }
    }
    return path;
}

// The monitors the straight-through loop makes of every frame of `path`.
std::vector<HostFrame> monitors_straight_through(const std::string& path, const SettingValues& settings) {
    Result<std::unique_ptr<Y4mInput>> input = Y4mInput::open(path, ColourReading{});
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(input.ok()) << input.error();
    CapturingOutput output;
    EmulatedHost host(GetFilterTable());
    // The settings are in place before init, and exit comes only after the last frame has been
    // rendered.
    apply_settings(settings, host);
    host.init();
    Progress quiet(false, std::nullopt);
    const Result<RenderedFrames> written = render_frames(*input.value(), output, host, FrameRange{}, quiet, StopToken());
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
    // Guards the indexing below: the default FrameRange must have covered the whole clip.
    ASSERT_EQ(expected.size(), size_t{FRAMES});

    Result<std::unique_ptr<Session>> session = Session::open(job_of(path), nullptr);
    ASSERT_TRUE(session.ok()) << session.error();
    // Covers jumps forward and back, the same frame twice in a row, and the first and last frames.
    for (const int32_t number : {5, 0, 7, 3, 3, 6, 1}) {
        SCOPED_TRACE(number);
        // The marked picture is made on request; without this flag the comparison with the plain
        // picture at the end of the loop would have nothing to look at.
        const Result<SessionFrame> shown = session.value()->frame(number, settings, FrameParts{.marked = true});
        ASSERT_TRUE(shown.ok()) << shown.error();
        EXPECT_TRUE(shown.value().monitor->same_picture(expected[static_cast<size_t>(number)]));
        EXPECT_EQ(shown.value().band.frame, number);
        EXPECT_EQ(shown.value().band.first_line, 20);
        EXPECT_EQ(shown.value().band.line_count, 4);
        EXPECT_TRUE(session.value()->band_json(shown.value()).starts_with("{\"frame\":" + std::to_string(number) + ","));
        EXPECT_EQ(shown.value().facts.number, number);
        // One digit is enough, as the numbers stay below 10 and so within the first second.
        EXPECT_EQ(shown.value().facts.timecode, "00:00:00:0" + std::to_string(number));  // at 25 frames a second
        EXPECT_FALSE(shown.value().marked.same_picture(*shown.value().picture));
    }
    // Frames count from 0, so 8 is the first number past the end. The request fails with a message
    // and the session reports no frame.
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
    // With every_line the band covers the whole picture whatever the tracks say: 64 rows here, and
    // 96 columns once the vertical check is set.
    EXPECT_EQ(rows.value().band.line_count, 64);
    settings.checks[CHECK_VERTICAL] = true;
    Result<SessionFrame> columns = session.value()->frame(1, settings);
    ASSERT_TRUE(columns.ok()) << columns.error();
    EXPECT_TRUE(columns.value().band.vertical);
    EXPECT_EQ(columns.value().band.line_count, 96);
    // The monitor of the first request is still read after the second, so a frame handed out must
    // stay intact when the next one is made.
    EXPECT_FALSE(columns.value().monitor->same_picture(*rows.value().monitor));
    const RgbPicture rgb = rgb_picture(*columns.value().picture);
    ASSERT_EQ(rgb.bytes.size(), size_t{3 * 96 * 64});
    // 75% of 255 is 191.25, rounded to 191.
    EXPECT_EQ(rgb.bytes[0], 191);  // the first bar, 75% white
}

// A band wide enough to be shared among plug-in instances and threads: the
// monitor and the figures of one instance on one thread, in every family.
TEST(Session, AWideBandSharedAmongInstancesGivesWhatOneInstanceGives) {
    RenderJob job = job_of("");
    job.pattern = TestPattern::ChromaSweep;
    job.pattern_width = 840;
    job.pattern_height = 900;  // some 200 lines an instance, four of them
    job.pattern_length = 3;
    job.every_line = true;
    RenderJob alone = job;
    alone.threads = 1;
    job.threads = 12;  // four instances, four threads measuring
    Result<std::unique_ptr<Session>> shared = Session::open(job, nullptr, {}, FrameCache::DEFAULT_BYTES,
                                                            FrameAccess::Random);
    Result<std::unique_ptr<Session>> single = Session::open(alone, nullptr);
    // Both sessions live side by side and are given the same requests, so the number of threads is
    // the main difference between the two results.
    ASSERT_TRUE(shared.ok() && single.ok());
    const struct {
        const char* name;
        int32_t check;
        bool vertical;
    } layouts[] = {{"yc waveform", -1, false}, {"rgb waveform", CHECK_RGB, true}, {"vectorscope", CHECK_VECTORSCOPE, false}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        SettingValues settings = SettingValues::defaults();
        // -1 stands for the layout that needs no check of its own and must not be used as an
        // index.
        if (layout.check >= 0) settings.checks[static_cast<size_t>(layout.check)] = true;
        settings.checks[CHECK_VERTICAL] = layout.vertical;
        // The later frame comes first, so the sessions also have to step back.
        for (const int32_t number : {2, 0}) {
            const Result<SessionFrame> split = shared.value()->frame(number, settings);
            const Result<SessionFrame> whole = single.value()->frame(number, settings);
            ASSERT_TRUE(split.ok() && whole.ok());
            EXPECT_EQ(split.value().band.line_count, layout.vertical ? 840 : 900);
            EXPECT_TRUE(split.value().monitor->same_picture(*whole.value().monitor));
            // The text form compares all the written figures at once, so the parts measured by
            // different threads must add up exactly.
            EXPECT_EQ(shared.value()->band_json(split.value()), single.value()->band_json(whole.value()));
        }
    }
}

TEST(Session, HdrFramesCarryTheirLightAndAScaledMonitorForTheViewer) {
    RenderJob job = job_of("");
    job.pattern = TestPattern::Bt2111Hlg;
    job.pattern_width = 160;
    job.pattern_height = 120;
    Result<std::unique_ptr<Session>> session = Session::open(job, nullptr);
    ASSERT_TRUE(session.ok()) << session.error();
    EXPECT_EQ(session.value()->traits().colour.transfer, ColourTransfer::Hlg);
    EXPECT_EQ(session.value()->traits().colour.primaries, ColourPrimaries::Bt2020);
    SettingValues settings = SettingValues::defaults();
    settings.tracks[TRACK_Y] = 10;
    Result<SessionFrame> shown = session.value()->frame(0, settings);
    ASSERT_TRUE(shown.ok()) << shown.error();
    ASSERT_TRUE(shown.value().band.light);
    EXPECT_NEAR(shown.value().band.light->max_nits, 203.0, 2.0);  // the 75% white bar, HLG's reference white
    EXPECT_EQ(shown.value().monitor->width(), 160);
    EXPECT_GT(shown.value().scaled_monitor.width(), 160);
    // Compares addresses: written() has to hand out the scaled monitor itself where there is one.
    EXPECT_EQ(&shown.value().written(), &shown.value().scaled_monitor);
    // As a run draws it: both guides on the reference white, and shown.
    const SettingValues& drawn = shown.value().drawn_with;
    // Guides sit on whole positions, so the level of the reference white is rounded in the same
    // way before comparing.
    const auto white = static_cast<int32_t>(std::lround(
        light_level(ColourTransfer::Hlg, session.value()->traits().encoding, HDR_REFERENCE_WHITE_NITS)));
    EXPECT_EQ(drawn.tracks[TRACK_GUIDE1], white);
    EXPECT_EQ(drawn.tracks[TRACK_GUIDE2], white);
    EXPECT_TRUE(drawn.checks[CHECK_GUIDES]);
    // Guides the user placed stay; with the scale off there is no margin and no guide moves.
    for (const LightScaleLook look : {LightScaleLook{LightScaleChoice::Auto, true, true},
                                      LightScaleLook{LightScaleChoice::Off, false, false}}) {
        shown = session.value()->frame(0, settings, look);
        ASSERT_TRUE(shown.ok()) << shown.error();
        EXPECT_EQ(shown.value().drawn_with.tracks[TRACK_GUIDE1], 100);
        EXPECT_FALSE(shown.value().drawn_with.checks[CHECK_GUIDES]);
        // Tests both directions at once: the monitor is wider than the picture exactly when the
        // scale is not off.
        EXPECT_EQ(shown.value().scaled_monitor.width() > 160, look.light_scale != LightScaleChoice::Off);
    }
    // The vectorscope has no scale.
    settings.checks[CHECK_VECTORSCOPE] = true;
    shown = session.value()->frame(0, settings);
    ASSERT_TRUE(shown.ok()) << shown.error();
    // A width of 0 marks a scaled monitor that was not made.
    EXPECT_EQ(shown.value().scaled_monitor.width(), 0);
}

TEST(Inputs, SeekGoesToAnyFrameBackOrForth) {
    const std::string path = write_clip("session_seek.y4m");
    Result<std::unique_ptr<Y4mInput>> straight = Y4mInput::open(path, ColourReading{});
    ASSERT_TRUE(straight.ok()) << straight.error();
    std::vector<HostFrame> frames(FRAMES);
    // One reader that never seeks supplies the frames that the seeking reader is measured against.
    for (HostFrame& frame : frames) ASSERT_TRUE(straight.value()->read(frame).value());

    Result<std::unique_ptr<Y4mInput>> input = Y4mInput::open(path, ColourReading{});
    ASSERT_TRUE(input.ok()) << input.error();
    HostFrame frame;
    for (const int32_t number : {6, 2, 2, 7, 0}) {
        SCOPED_TRACE(number);
        ASSERT_TRUE(input.value()->seek(number).ok());
        const Result<bool> got = input.value()->read(frame);
        // A read has three outcomes: an error, false at the end of the input, or true with a
        // frame. The message tells the first two apart.
        ASSERT_TRUE(got.ok() && got.value()) << (got.ok() ? "the end" : got.error());
        EXPECT_TRUE(frame.same_picture(frames[static_cast<size_t>(number)]));
    }
    // Seeking past the end is no error in itself; the next read reports the end.
    ASSERT_TRUE(input.value()->seek(FRAMES + 3).ok());
    const Result<bool> end = input.value()->read(frame);
    ASSERT_TRUE(end.ok());
    EXPECT_FALSE(end.value());
}

TEST(Inputs, APngSequenceAndThePatternSeekToo) {
    const std::string folder = testing::TempDir() + "/session_png_seek";
    std::filesystem::create_directories(folder);
    for (uint8_t k = 0; k < 4; ++k) {
        // 48 bytes are 8 * 6 pixels of one grey byte each. The grey rises by 40 from file to file,
        // up to 120, so brightness tells which file was read.
        const std::vector<uint8_t> png = encode_test_png(8, 6, SPNG_COLOR_TYPE_GRAYSCALE, 8, std::vector<uint8_t>(48, 40 * k));
        std::ofstream(folder + "/" + std::to_string(k) + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    Result<SequencePattern> pattern = SequencePattern::parse(folder + "/%d.png");
    ASSERT_TRUE(pattern.ok()) << pattern.error();
    PngInput sequence(std::move(pattern.value()), std::nullopt);
    HostFrame frame, first;
    ASSERT_TRUE(sequence.seek(2).ok());
    ASSERT_TRUE(sequence.read(frame).value());
    ASSERT_TRUE(sequence.seek(0).ok());
    ASSERT_TRUE(sequence.read(first).value());
    // File 2 has grey 80 and file 0 has grey 0. Equal values would mean that the second seek did
    // nothing.
    EXPECT_GT(frame.at(0, 0).y, first.at(0, 0).y);
    // The files are numbered 0 to 3, so 4 is just past the end.
    ASSERT_TRUE(sequence.seek(4).ok());
    EXPECT_FALSE(sequence.read(frame).value());

    // A pattern of three frames: after the seek to the last one, a single read succeeds and the
    // next finds the end.
    PatternInput bars(TestPattern::Bars75, 16, 8, 3);
    ASSERT_TRUE(bars.seek(2).ok());
    EXPECT_TRUE(bars.read(frame).value());
    EXPECT_FALSE(bars.read(frame).value());
}

TEST(FrameCache, DropsTheFramesFarthestFromThoseInUseBeyondItsLimit) {
    // The memory of one frame with its margin, in bytes, so that the limit below holds exactly
    // three.
    const size_t one_frame = HostFrame::with_margin(WIDTH, HEIGHT).storage().size() * sizeof(YcPixel);
    FrameCache cache(3 * one_frame);
    cache.use(4, 5);
    for (const int32_t number : {0, 4, 5, 9, 6}) fit_frame(cache.slot(number), WIDTH, HEIGHT);
    // Called again because fit_frame gives a slot its size only after slot() has returned it. Five
    // frames are now held against room for three. Frame 0 is 4 away from the range 4..5 and so is
    // frame 9, while 6 is next to it, so 0 and 9 go.
    cache.use(4, 5);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_NE(cache.find(4), nullptr);
    EXPECT_NE(cache.find(5), nullptr);
    EXPECT_NE(cache.find(6), nullptr);
    EXPECT_EQ(cache.find(0), nullptr);
    EXPECT_EQ(cache.find(9), nullptr);
}

}  // namespace

// A file that cannot be opened reads as an empty string, so callers check for emptiness before
// they compare two results.
std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The run `job` makes as a process of its own, from its job file; the contents of `output`.
std::string run_as_process(const RenderJob& job, const std::string& name) {
    const std::string job_file = testing::TempDir() + "/" + name + ".json";
    // The temporary stream is closed by the end of the statement, before the process below opens
    // the file.
    std::ofstream(job_file) << job.to_json().dump();
    const std::string command = std::string(VISTRACE_RENDER) + " --job " + job_file;
    // std::system waits for the process, so the output is complete when it is read.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return contents(job.output);
}

// Holds two jobs that differ in input, size, layout, band and depth, so that a setting leaking
// from one session into the other would change the output. SetUp only fills in the jobs; each test
// decides how to run them and may alter them first, as long as no thread is using them yet.
class TwoSessions : public testing::Test {
protected:
    void SetUp() override {
        // CTest runs each test as a process of its own, side by side: every file is the test's own.
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        first.input = write_clip(test + ".y4m");
        first.settings.tracks[TRACK_SPAN] = 2;
        first.every_line = true;
        first.output = testing::TempDir() + "/" + test + "_first.y4m";
        first.y4m_depth = 16;
        first.quiet = true;
        second.pattern = TestPattern::ChromaSweep;
        second.pattern_width = 200;
        second.pattern_height = 120;
        second.pattern_length = 12;
        second.settings.checks[CHECK_RGB] = true;
        second.settings.checks[CHECK_VERTICAL] = true;
        second.settings.tracks[TRACK_X] = 30;
        second.settings.tracks[TRACK_WIDTH] = 40;
        second.output = testing::TempDir() + "/" + test + "_second.y4m";
        second.quiet = true;
    }
    RenderJob first, second;
};

TEST_F(TwoSessions, OnTwoThreadsGiveWhatTwoProcessesGive) {
    const std::string first_alone = run_as_process(first, "two_threads_first");
    const std::string second_alone = run_as_process(second, "two_threads_second");
    ASSERT_FALSE(first_alone.empty());
    ASSERT_FALSE(second_alone.empty());
    // Removes what the processes wrote, or a session that wrote nothing would still pass the
    // comparison.
    std::filesystem::remove(first.output);
    std::filesystem::remove(second.output);

    RunOutcome outcomes[2];
    const auto run = [](const RenderJob& job, RunOutcome& outcome) {
        Result<std::unique_ptr<Session>> session = Session::open(job, nullptr);
        if (!session.ok()) {
            // A session that does not open is reported through its outcome, which the test's own
            // thread checks after the join.
            outcome = RunOutcome{RunEnd::Failed, session.error(), 0, false, {}, {}};
            return;
        }
        outcome = session.value()->run(StopToken());
    };
    // std::thread copies its arguments, so the references have to be wrapped. Each thread writes
    // to its own outcome, and neither is read before both joins.
    std::thread one(run, std::cref(first), std::ref(outcomes[0]));
    std::thread two(run, std::cref(second), std::ref(outcomes[1]));
    one.join();
    two.join();
    for (const RunOutcome& outcome : outcomes) ASSERT_EQ(outcome.end, RunEnd::Done) << outcome.message;
    EXPECT_EQ(outcomes[0].frames, FRAMES);
    EXPECT_EQ(outcomes[1].frames, 12);
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole video files.
    EXPECT_TRUE(contents(first.output) == first_alone);
    EXPECT_TRUE(contents(second.output) == second_alone);
}

TEST_F(TwoSessions, AStopTokenCancelsOneAndLeavesTheOther) {
    const std::string first_alone = run_as_process(first, "first_beside_stopped");
    std::filesystem::remove(first.output);
    std::filesystem::remove(second.output);
    // Has to be set before the threads start, because the session is opened from this same object.
    second.pattern_length = 1'000'000;  // stopped long before its end

    StopSource stop_second;
    RunOutcome first_outcome, second_outcome;
    std::thread stopped([&] {
        Result<std::unique_ptr<Session>> session = Session::open(second, nullptr);
        // Inside a thread's lambda, ASSERT returns from the lambda only; the joins below still
        // take place.
        ASSERT_TRUE(session.ok()) << session.error();
        second_outcome = session.value()->run(stop_second.token());
    });
    std::thread kept([&] {
        Result<std::unique_ptr<Session>> session = Session::open(first, nullptr);
        ASSERT_TRUE(session.ok()) << session.error();
        first_outcome = session.value()->run(StopToken());
        // Asked for once the first run has returned, so the second can end only by being stopped
        // or by reaching its far-off last frame.
        stop_second.request_stop();
    });
    kept.join();
    stopped.join();
    EXPECT_EQ(first_outcome.end, RunEnd::Done) << first_outcome.message;
    EXPECT_TRUE(contents(first.output) == first_alone);
    EXPECT_EQ(second_outcome.end, RunEnd::Stopped) << second_outcome.message;
    // The file was removed at the start, so finding it here would mean that the stopped run had
    // put it in place.
    EXPECT_FALSE(std::filesystem::exists(second.output));  // nothing made or replaced
}
