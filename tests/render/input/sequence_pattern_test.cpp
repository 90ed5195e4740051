/*
 * Checks that a pattern with one printf-style number is parsed and filled in as printf would do
 * it, and that other patterns are refused at parsing.
 */
#include "render/input/sequence_pattern.h"

#include <gtest/gtest.h>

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
    // Widths pad but do not cut: 5 under %3d gets two leading spaces, 12345 under %02d stays
    // whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<SequencePattern> pattern = SequencePattern::parse(c.text);
        ASSERT_TRUE(pattern.ok()) << pattern.error();
        EXPECT_EQ(pattern.value().path(c.number), c.path);
    }
}

// Refused are no number, two numbers, other conversions, flags such as the minus, a lone percent
// sign and a width of 99.
TEST(SequencePattern, NeedsExactlyOneNumber) {
    // Anything printf would read as another conversion is refused, never passed on.
    for (const char* text : {"out.png", "%d-%d.png", "%s.png", "%04x.png", "%-4d.png", "%.png", "100%", "%99d.png"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SequencePattern::parse(text).ok());
    }
}

}  // namespace
