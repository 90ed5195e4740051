/*
 * Checks file name patterns with one printf-style number in both directions: parse accepts or
 * refuses the text, path puts a number in, and number_of gets it back from a path. The way back is
 * strict: a path counts only if the pattern would write exactly that path.
 */
#include "render/files/sequence_pattern.h"

#include <gtest/gtest.h>

using namespace vistrace;

namespace {

TEST(SequencePattern, NumbersFilesLikePrintf) {
    const struct {
        const char* text;
        int64_t number;
        const char* path;
    } cases[] = {
        {"out/%04d.png", 7, "out/0007.png"},
        {"f%d.png", 123, "f123.png"},
        {"f%3d.png", 5, "f  5.png"},
        {"100%%-%02d.png", 3, "100%-03.png"},
        {"%02d.png", 12345, "12345.png"},
    };
    // The width is a minimum: 7 under %04d becomes 0007, while 12345 under %02d keeps all five
    // digits. %% gives a single percent sign.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<SequencePattern> pattern = SequencePattern::parse(c.text);
        ASSERT_TRUE(pattern.ok()) << pattern.error();
        EXPECT_EQ(pattern.value().path(c.number), c.path);
    }
}

TEST(SequencePattern, FindsTheNumberOfAPathItWouldWrite) {
    const SequencePattern padded = SequencePattern::parse("out/f%04d.png").value();
    EXPECT_EQ(padded.number_of("out/f0007.png"), 7);
    EXPECT_EQ(padded.number_of("out/f12345.png"), 12345);
    // In turn: too few digits, another case in the extension, no folder, no digits, a sign among
    // the digits, and letters.
    for (const char* other : {"out/f7.png", "out/f0007.PNG", "f0007.png", "out/f.png", "out/f00-7.png", "out/fabcd.png"}) {
        EXPECT_EQ(padded.number_of(other), std::nullopt) << other;
    }
    EXPECT_EQ(SequencePattern::parse("f%3d.png").value().number_of("f  5.png"), 5);
    // %d writes 5 without a leading zero, so f05.png is not one of its paths.
    EXPECT_EQ(SequencePattern::parse("f%d.png").value().number_of("f05.png"), std::nullopt);
    EXPECT_EQ(padded.folder(), "out/");
    EXPECT_EQ(SequencePattern::parse("f%d.png").value().folder(), "");
    // With the number in the folder's name there is no single folder to give, unlike the empty
    // string for a pattern without a slash.
    EXPECT_EQ(SequencePattern::parse("take%d/f.png").value().folder(), std::nullopt);
}

TEST(SequencePattern, NeedsExactlyOneNumber) {
    // Anything printf would read as another conversion is refused, never passed on.
    for (const char* text : {"out.png", "%d-%d.png", "%s.png", "%04x.png", "%-4d.png", "%.png", "100%", "%99d.png"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SequencePattern::parse(text).ok());
    }
}

}  // namespace
