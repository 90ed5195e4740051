/*
 * Pins the legal windows for luma, chroma and RGB under both level mappings, and the rule that a
 * window includes its two limits.
 */
#include "render/qc/legal_levels.h"

#include <gtest/gtest.h>

using namespace vistrace;

namespace {

TEST(LegalLevels, WindowsFollowTheLevelMapping) {
    struct Case {
        const char* label;
        LevelMapping levels;
        LevelWindow luma, chroma, rgb;
    };
    const Case cases[] = {
        // Black..white and the full swing are the host's 0..4096 and +-2048.
        {"nominal", LevelMapping::Nominal, {0, 4096}, {-2048, 2048}, {0, 255}},
        // 8-bit code x 16: the plug-in's CCIR 601 lines.
        {"codes", LevelMapping::Codes, {256, 3760}, {-1792, 1792}, {16, 235}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Under codes the luma ends are 16 * 16 = 256 and 235 * 16 = 3760, and chroma is (240 -
        // 128) * 16 = 1792 either side of zero. RGB stays in plain 8-bit codes.
        const ComponentWindows windows = legal_windows(c.levels);
        EXPECT_EQ(windows.luma.low, c.luma.low);
        EXPECT_EQ(windows.luma.high, c.luma.high);
        EXPECT_EQ(windows.chroma.low, c.chroma.low);
        EXPECT_EQ(windows.chroma.high, c.chroma.high);
        EXPECT_EQ(windows.rgb.low, c.rgb.low);
        EXPECT_EQ(windows.rgb.high, c.rgb.high);
    }
}

TEST(LegalLevels, BothEndsBelongToTheWindow) {
    // Each limit is tried with its outer neighbour, so a strict comparison at either end would
    // fail.
    const LevelWindow window{256, 3760};
    EXPECT_FALSE(window.contains(255));
    EXPECT_TRUE(window.contains(256));
    EXPECT_TRUE(window.contains(3760));
    EXPECT_FALSE(window.contains(3761));
}

}  // namespace
