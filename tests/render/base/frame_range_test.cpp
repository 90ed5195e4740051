/*
 * Checks which texts the frame range parser takes, what first and last frame they give, and which
 * it refuses.
 */
#include "render/base/frame_range.h"

#include <gtest/gtest.h>

using namespace vistrace;

namespace {

TEST(FrameRange, ParsesTheThreeForms) {
    const struct {
        const char* text;
        int32_t first;
        std::optional<int32_t> last;
    } cases[] = {{"7", 7, 7}, {"0-4", 0, 4}, {"12-", 12, std::nullopt}, {"3-3", 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<FrameRange> range = parse_frame_range(c.text);
        // Stops here on a refusal, because value() below needs a successful result.
        ASSERT_TRUE(range.ok()) << range.error();
        EXPECT_EQ(range.value().first, c.first);
        EXPECT_EQ(range.value().last, c.last);
    }
}

TEST(FrameRange, RefusesTheRest) {
    // Covers missing numbers, signs, spaces, a reversed range and a number too large for int32_t.
    for (const char* text : {"", "-", "-4", "a", "1-b", "1--2", "5-2", "99999999999", "1 - 2"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_frame_range(text).ok());
    }
    EXPECT_EQ(parse_frame_range("5-2").error(), "--frames 5-2: the last frame comes before the first");
}

}  // namespace
