/*
 * Checks the two steps from a range's text to frame numbers. Parsing knows nothing of the clip and
 * refuses malformed text; resolving then turns times and timecodes into frames at the input's
 * rate. An error that depends on the rate can therefore appear only in the second step.
 */
#include "render/base/frame_range.h"

#include <gtest/gtest.h>

#include "render/media/frame_selection.h"

using namespace vistrace;

namespace {

// An input of nothing but a rate, which times and timecodes are counted at.
class RateInput final : public FrameInput {
public:
    // The rate is text of the form numerator:denominator, such as 30000:1001 for 29.97.
    explicit RateInput(std::string rate) { traits_.frame_rate = std::move(rate); }
    const std::string& name() const override { return name_; }
    const StreamTraits& traits() const override { return traits_; }
    std::optional<int64_t> frame_count() const override { return std::nullopt; }
    Result<bool> read(HostFrame&) override { return false; }
    Result<bool> skip() override { return false; }

private:
    // The expected error messages quote this name.
    std::string name_ = "clip";
    StreamTraits traits_;
};

TEST(FrameRange, ResolvesNumbersTimesAndTimecodes) {
    const struct {
        const char* text;
        const char* rate;
        int32_t first;
        std::optional<int32_t> last;
    } cases[] = {
        {"7", "25:1", 7, 7},
        {"0-4", "25:1", 0, 4},
        {"12-", "25:1", 12, std::nullopt},
        {"3-3", "25:1", 3, 3},
        {"12.5s", "25:1", 312, 312},
        {"0.04s-1s", "25:1", 1, 25},
        {"00:01:02:03", "25:1", 1553, 1553},
        {"2s-00:00:03:00", "25:1", 50, 75},
        // 29.97 counts by drop-frame: 00:01:00;00 and ;01 are no frames.
        {"00:01:00;02", "30000:1001", 1800, 1800},
        {"00:10:00;00", "30000:1001", 17982, 17982},
    };
    // Times round down: 12.5 s at 25 is 312.5, so frame 312. 00:01:02:03 is 62 * 25 + 3 = 1553.
    // Drop-frame skips two numbers each minute except every tenth, so ten minutes are 18000 - 9 *
    // 2 = 17982. An open end stays without a last frame.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<FrameSelection> selection = parse_frame_range(c.text);
        ASSERT_TRUE(selection.ok()) << selection.error();
        const Result<FrameRange> range = resolve_frame_range(selection.value(), RateInput(c.rate));
        ASSERT_TRUE(range.ok()) << range.error();
        EXPECT_EQ(range.value().first, c.first);
        EXPECT_EQ(range.value().last, c.last);
    }
}

TEST(FrameRange, RefusesTheRest) {
    // Among these, 99999999999 does not fit a 32-bit frame number, and 1.5 lacks the s that would
    // make it a time.
    for (const char* text : {"", "-", "-4", "a", "1-b", "1--2", "5-2", "99999999999", "1 - 2", "1.5", "-1s", "s",
                             "1:02:03:04"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_frame_range(text).ok());
    }
    EXPECT_EQ(parse_frame_range("5-2").error(), "--frames 5-2: the last frame comes before the first");
    const RateInput input("30000:1001");
    // These parse, and fail only against the rate: frames run from 0 to 29, 00:01:00;00 is a
    // dropped number, and hour 25 is past the end of a day.
    for (const char* text : {"00:00:01:30", "00:01:00;00", "25:00:00:00"}) {
        SCOPED_TRACE(text);
        const Result<FrameRange> range = resolve_frame_range(parse_frame_range(text).value(), input);
        ASSERT_FALSE(range.ok());
        EXPECT_NE(range.error().find("is no timecode of clip (HH:MM:SS:FF at 30 frames a second, drop-frame)"),
                  std::string::npos)
            << range.error();
    }
    // The order of two times is known only in frames: at 29.97, 2 s is 59.94 and 1 s is 29.97,
    // which round down to 59 and 29. Plain numbers such as 5-2 are already refused by the parser.
    EXPECT_EQ(resolve_frame_range(parse_frame_range("2s-1s").value(), input).error(),
              "--frames 2s-1s: the last frame (29) comes before the first (59)");
}

}  // namespace
