/*
 * Runs render_frames() from a clip made in memory, through emulated hosts, into a capturing
 * output, and checks which frames are written, under which numbers and with which neighbours. Each
 * frame of the clip is flat in a colour of its own, so on the vectorscope it becomes a single
 * point. frames_traced() looks for these points in a monitor and so tells which frames the plug-in
 * was given. render() builds the hosts and lanes, runs the loop and closes the hosts; the tests
 * vary the span, the frame range and the damage to the clip.
 */
#include "render/pipeline/render_loop.h"

#include <gtest/gtest.h>

#include <memory>

#include "emuhost/own_instance.h"
#include "render/base/fit_frame.h"
#include "tests/render/capturing_output.h"
#include "tests/render/monitor.h"

namespace {

constexpr int32_t WIDTH = 160, HEIGHT = 120;

// Frame k of the material is flat, with its own colour difference.
YcPixel colour_of(int32_t k) { return YcPixel{2048, static_cast<int16_t>(-1600 + 800 * k), 1000}; }

// Makes its frames on demand and counts the ones delivered in `reads` and the ones passed over in
// `skips`. The default of -1 for the failing and the missing frame matches none, since next_
// starts at 0 and only grows.
class MemoryInput final : public FrameInput {
public:
    // `missing_frame` is passed over as a damaged file's frame that did not decode.
    MemoryInput(int32_t frames, int32_t failing_frame = -1, int32_t missing_frame = -1)
        : count_(frames), failing_frame_(failing_frame), missing_frame_(missing_frame) {}
    const std::string& name() const override { return name_; }
    const StreamTraits& traits() const override { return traits_; }
    std::optional<int64_t> frame_count() const override { return count_; }
    Result<bool> read(HostFrame& frame) override {
        // The failure leaves next_ where it is, so another read would fail in the same way.
        if (next_ == failing_frame_) return Failure{"clip: frame " + std::to_string(next_) + ": truncated"};
        int64_t missing = 0;
        // The missing frame still uses up its number: with frame 2 missing, the third read
        // delivers frame 3 with a missing_before of 1.
        if (next_ == missing_frame_) ++next_, ++missing;
        if (next_ >= count_) return false;
        facts_ = FrameFacts{};
        facts_->number = next_;
        facts_->missing_before = missing;
        fit_frame(frame, WIDTH, HEIGHT);
        for (int32_t y = 0; y < HEIGHT; ++y) {
            for (int32_t x = 0; x < WIDTH; ++x) frame.at(x, y) = colour_of(next_);
        }
        ++next_;
        ++reads;
        return true;
    }
    // Looks at neither the failing nor the missing frame, and leaves facts_ as the last read set
    // it.
    Result<bool> skip() override {
        if (next_ >= count_) return false;
        ++next_;
        ++skips;
        return true;
    }
    std::optional<FrameFacts> facts() const override { return facts_; }
    int32_t reads = 0, skips = 0;

private:
    std::optional<FrameFacts> facts_;
    std::string name_ = "clip";
    StreamTraits traits_;
    int32_t count_, failing_frame_, missing_frame_, next_ = 0;
};

// Every case runs on one plug-in instance and on three side by side.
class RenderLoop : public testing::TestWithParam<int32_t> {};
INSTANTIATE_TEST_SUITE_P(Instances, RenderLoop, testing::Values(1, 3));

// Renders the vectorscope of row 60 with lone points, on the test's instances.
void render(MemoryInput& input, CapturingOutput& output, int32_t span, FrameRange frames,
            Result<RenderedFrames>& written) {
    // The lanes keep bare pointers to the hosts, so `hosts` has to live through the whole run.
    // Holding each host by unique_ptr keeps its address the same while the vector grows.
    std::vector<std::unique_ptr<EmulatedHost>> hosts;
    std::vector<PluginLane> lanes;
    // GetParam() is static here and gives the instance count of the case being run, so this
    // function works only inside a TEST_P of this suite.
    for (int32_t i = 0; i < RenderLoop::GetParam(); ++i) {
        EmulatedHost& host = *hosts.emplace_back(std::make_unique<EmulatedHost>(GetFilterTable(), own_instance()));
        host.set_check(CHECK_VECTORSCOPE, 1);
        host.set_check(CHECK_NO_JOIN, 1);
        host.set_track(TRACK_Y, 60);
        host.set_track(TRACK_SPAN, span);
        host.init();
        lanes.push_back(PluginLane{&host, {}});
    }
    Progress quiet(false, std::nullopt);
    written = render_frames(input, output, lanes, frames, quiet, StopToken());
    // The hosts are closed after a failed run too, because the result is only stored here and
    // judged by the caller.
    for (const std::unique_ptr<EmulatedHost>& host : hosts) host->exit();
}

// Which frames of the material the monitor shows a point of.
std::vector<int32_t> frames_traced(const HostFrame& monitor, int32_t material_frames) {
    const VectorGeometry geometry = compute_vector_geometry(WIDTH, HEIGHT);
    std::vector<int32_t> traced;
    for (int32_t k = 0; k < material_frames; ++k) {
        // The frames share one Cr and lie 800 apart in Cb, so their points fall side by side.
        // Frame 2 has Cb -1600 + 1600 = 0 and goes in as 2048; Cr counts the other way, so 1000
        // goes in as 2047 - 1000 = 1047. The monitor has the size of the clip, hence the geometry
        // from WIDTH and HEIGHT.
        const CanvasPoint p = vector_point(geometry, colour_of(k).cb + 2048, 2047 - colour_of(k).cr);
        if (is_point(monitor.at(p.x, p.y))) traced.push_back(k);
    }
    return traced;
}

// A span of 2 asks for two frames on either side and is cut off at the ends of the clip: output
// frame 1 would reach from -1 to 3 and traces 0 to 3.
TEST_P(RenderLoop, Span2TracesOnlyTheFramesOfTheMaterialAroundEachFrame) {
    MemoryInput input(5);
    CapturingOutput output;
    Result<RenderedFrames> written = RenderedFrames{};
    render(input, output, 2, FrameRange{}, written);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written.value().written, 5);
    EXPECT_EQ(input.reads, 5);  // each frame read once
    ASSERT_EQ(output.numbers, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    const std::vector<int32_t> expected[5] = {{0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {1, 2, 3, 4}, {2, 3, 4}};
    for (size_t n = 0; n < 5; ++n) {
        SCOPED_TRACE(testing::Message() << "output frame " << n);
        EXPECT_EQ(frames_traced(output.frames[n], 5), expected[n]);
    }
}

// The selection limits what is written, not what the plug-in may see: frame 2 still traces frame
// 1, and frame 3 still traces frame 4, though neither neighbour is written.
TEST_P(RenderLoop, ASelectionStillSeesItsNeighboursInTheMaterial) {
    MemoryInput input(6);
    CapturingOutput output;
    Result<RenderedFrames> written = RenderedFrames{};
    render(input, output, 1, FrameRange{2, 3}, written);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(output.numbers, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(frames_traced(output.frames[0], 6), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(frames_traced(output.frames[1], 6), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(input.skips, 1);  // frame 0 is passed over
    EXPECT_EQ(input.reads, 4);  // frames 1 to 4; frame 5 is never needed
}

TEST_P(RenderLoop, ASingleFileOutputRefusesASecondFrameBeforeWritingAny) {
    MemoryInput input(2);
    CapturingOutput output(true);
    Result<RenderedFrames> written = RenderedFrames{};
    render(input, output, 0, FrameRange{}, written);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "out.png: a single PNG file holds one frame but clip has more; name a numbered "
                               "sequence such as out-%04d.png, or pick one with --frames");
    EXPECT_TRUE(output.numbers.empty());

    // The output is still empty after the refused run and is used again. One frame picked from a
    // clip of two is accepted, and it keeps its material number 1 instead of being counted from 0.
    MemoryInput again(2);
    render(again, output, 0, FrameRange{1, 1}, written);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(output.numbers, std::vector<int32_t>{1});
}

// With a span of 1, output frame n has to wait for frame n + 1. Frames 0 and 1 have their
// neighbours before the read of frame 3 fails, so they are still written, while frame 2 is not.
TEST_P(RenderLoop, FailuresStopTheRun) {
    MemoryInput broken(5, 3);
    CapturingOutput output;
    Result<RenderedFrames> written = RenderedFrames{};
    render(broken, output, 1, FrameRange{}, written);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "clip: frame 3: truncated");
    EXPECT_EQ(output.numbers, (std::vector<int32_t>{0, 1}));  // frame 2 waited for frame 3

    MemoryInput short_clip(5);
    // A range without an end that starts past the clip is an error, not an empty success. Five
    // frames are numbered 0 to 4, which is why the message gives both the count and the last
    // number.
    render(short_clip, output, 0, FrameRange{9, std::nullopt}, written);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "clip: --frames starts at frame 9 but the material has 5 frames, the last being frame 4");
}

TEST_P(RenderLoop, AMissingFrameKeepsTheNumbersAfterIt) {
    MemoryInput damaged(6, -1, 2);
    CapturingOutput output;
    Result<RenderedFrames> written = RenderedFrames{};
    render(damaged, output, 1, FrameRange{}, written);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written.value().written, 5);
    // `written` counts frames while `last` is a material number, so five frames out of six end at
    // number 5.
    EXPECT_EQ(written.value().last, 5);
    EXPECT_EQ(output.numbers, (std::vector<int32_t>{0, 1, 3, 4, 5}));
    // The missing frame is no neighbour: the host answers it as none.
    EXPECT_EQ(frames_traced(output.frames[1], 6), (std::vector<int32_t>{0, 1}));
    // The captured frames are indexed in the order of writing, so frames[2] is material frame 3.
    // Its neighbour 2 is missing, which leaves 3 itself and 4.
    EXPECT_EQ(frames_traced(output.frames[2], 6), (std::vector<int32_t>{3, 4}));
}

}  // namespace
