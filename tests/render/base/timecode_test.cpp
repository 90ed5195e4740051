/*
 * Checks the conversion between frame numbers and timecode text in both directions, with and
 * without drop-frame counting.
 */
#include "render/base/timecode.h"

#include <gtest/gtest.h>

using namespace vistrace;

namespace {

TEST(Timecode, CountsDropFrameAtNtscRates) {
    // Drop-frame skips two codes at each minute except every tenth: frame 1800 shows ;02, and ten
    // minutes hold 10 * 1800 - 9 * 2 = 17982 frames. At 60000/1001 four codes are skipped.
    const struct {
        int64_t num, den;
        const char* start;
        int64_t number;
        const char* text;
    } cases[] = {
        {25, 1, "", 0, "00:00:00:00"},
        {25, 1, "", 1553, "00:01:02:03"},
        {30000, 1001, "", 1799, "00:00:59;29"},
        {30000, 1001, "", 1800, "00:01:00;02"},
        {30000, 1001, "", 17981, "00:09:59;29"},
        {30000, 1001, "", 17982, "00:10:00;00"},
        {60000, 1001, "", 3600, "00:01:00;04"},
        // A stream's own start, and its word on the counting.
        {30000, 1001, "00:59:59;20", 10, "01:00:00;00"},
        {30000, 1001, "00:59:59:20", 10, "01:00:00:00"},
        {24000, 1001, "10:00:00:00", 24, "10:00:01:00"},
        // A day goes round.
        {25, 1, "23:59:59:24", 1, "00:00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TimecodeClock> clock = TimecodeClock::make(c.num, c.den, c.start);
        ASSERT_TRUE(clock);
        EXPECT_EQ(clock->text(c.number), c.text);
        // Small numbers, among them the day that wraps round, are checked in one direction only.
        if (c.number < 20) continue;
        EXPECT_EQ(clock->number_of(c.text), c.number);
    }
}

TEST(Timecode, EveryDropFrameCodeReadsBack) {
    const std::optional<TimecodeClock> clock = TimecodeClock::make(30000, 1001);
    ASSERT_TRUE(clock && clock->drop_frame());
    // 36000 frames pass both the ten-minute and the twenty-minute mark, where no code is skipped.
    for (int64_t number = 0; number < 20 * 60 * 30; ++number) {
        ASSERT_EQ(clock->number_of(clock->text(number)), number) << clock->text(number);
    }
    EXPECT_FALSE(clock->number_of("00:01:00;00"));  // dropped
    // Frames within a second run from 0 to 29.
    EXPECT_FALSE(clock->number_of("00:00:00;30"));
    EXPECT_FALSE(TimecodeClock::make(0, 1));
}

}  // namespace
