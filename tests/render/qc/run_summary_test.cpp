/*
 * Builds bands with chosen figures, adds them to a RunSummary and checks the text table it prints.
 * The figures are small round numbers, so each percentage can be worked out by hand. Light figures
 * appear only where a test gives them, through set_light before the frames are added and a
 * BandLight on each band.
 */
#include "render/qc/run_summary.h"

#include <gtest/gtest.h>

using namespace vistrace;

namespace {

// A frame of 1000 samples per component with the given figures of Y; Cb and Cr stay at 0.
BandStatistics frame(int32_t number, int32_t low, int32_t high, int64_t outside_legal, int64_t outside_nominal = 0) {
    BandStatistics band;
    band.frame = number;
    band.first_line = 100;
    band.line_count = 2;
    // Out of 1000 samples, an outside count of 10 prints as 1.000%.
    band.samples = 1000;
    band.components[0] = ComponentFigures{low, high, 0, outside_legal, outside_nominal};
    return band;
}

TEST(RunSummary, TableGathersTheWholeRun) {
    RunSummary summary(LevelMapping::Codes);
    summary.add(frame(0, 300, 3000, 0));
    summary.add(frame(1, 100, 3500, 20, 0));
    summary.add(frame(2, 280, 4100, 10, 4));
    // The shares are taken over the whole run: Y has 0 + 20 + 10 samples outside legal of 3 *
    // 1000, which is 1.000%. Minimum and maximum come from different frames, 1 and 2. Frame 0 has
    // nothing outside, so the list of worst frames leaves it out.
    const std::string expected =
        "QC summary: 3 frames, yc-waveform over rows 100..101\n"
        "legal (codes levels): Y 256..3760, Cb and Cr -1792..1792\n"
        "                                     Y          Cb          Cr\n"
        "minimum                            100           0           0\n"
        "maximum                           4100           0           0\n"
        "outside legal                   1.000%      0.000%      0.000%\n"
        "outside nominal (count)              4           0           0\n"
        "frames most outside legal:\n"
        "  frame 1                       2.000%      0.000%      0.000%\n"
        "  frame 2                       1.000%      0.000%      0.000%\n";
    EXPECT_EQ(summary.table(), expected);
}

TEST(RunSummary, ListsTheWorstFramesHighestFirstTiesInFrameOrder) {
    RunSummary summary(LevelMapping::Nominal);
    // The list stops at five frames: 2 and 5 with 9, 6 with 7, then 0 and 3 with 5. Frames 7, 4
    // and 1 have less and drop out.
    const int64_t outside[] = {5, 0, 9, 5, 1, 9, 7, 2};
    for (int32_t n = 0; n < 8; ++n) summary.add(frame(n, 0, 0, outside[n]));
    const std::string table = summary.table();
    const std::string list = table.substr(table.find("frames most outside legal:\n"));
    std::vector<std::string> frames;
    for (size_t at = list.find("frame "); at != std::string::npos; at = list.find("frame ", at + 1)) {
        // Skips the six characters of "frame " and takes the text up to the next space, which is
        // the frame number.
        frames.push_back(list.substr(at + 6, list.find(' ', at + 6) - at - 6));
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"2", "5", "6", "0", "3"}));
}

TEST(RunSummary, CleanRunSaysSo) {
    RunSummary summary(LevelMapping::Nominal);
    summary.add(frame(0, 0, 4096, 0));
    const std::string table = summary.table();
    // The comma after "frame" makes sure a single frame is not given the plural.
    EXPECT_NE(table.find("QC summary: 1 frame, "), std::string::npos) << table;
    EXPECT_NE(table.find("frames most outside legal: none\n"), std::string::npos) << table;
}

TEST(RunSummary, LightOverTheRunIsComparedWithTheStreamsContentLightLevel) {
    const auto lit = [](int32_t number, double largest, double mean, int64_t above) {
        BandStatistics band = frame(number, 0, 4000, 0);
        // Of the frame's 1000 samples, 100 lie outside bt709 and 50 outside p3, hence 10.000% and
        // 5.000% in the table.
        band.light = BandLight{largest, mean, above, 100, 50};
        return band;
    };
    const struct {
        const char* label;
        std::optional<ContentLightLevel> metadata;
        std::vector<std::string> lines;  // each in the table
        std::vector<std::string> absent;
    } cases[] = {
        {"content above MaxCLL and MaxFALL",
         ContentLightLevel{1000, 400},
         {"light over the band: largest 1204.5 nits (frame 1), largest frame mean 450.0 nits (frame 0)\n",
          "brighter than 1000 nits: 1.500%; outside bt709: 10.000%; outside p3: 5.000%\n",
          "the stream's content light level: MaxCLL 1000 nits, MaxFALL 400 nits\n",
          "warning: the band reaches 1204.5 nits (frame 1), above the stream's MaxCLL of 1000 nits\n",
          "warning: the band's mean reaches 450.0 nits (frame 0), above the stream's MaxFALL of 400 nits\n"},
         {}},
        // Metadata is in whole nits: light within a nit of it keeps to it.
        {"content within the metadata", ContentLightLevel{1205, 450}, {"MaxCLL 1205 nits"}, {"warning"}},
        {"no metadata", std::nullopt, {"the stream carries no content light level\n"}, {"warning"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RunSummary summary(LevelMapping::Nominal);
        // The first argument is the level that "brighter than" counts from, and it stays the same
        // whatever the metadata says.
        summary.set_light(1000.0, c.metadata);
        // The largest light and the largest mean fall in different frames, so the table has to
        // keep a frame number for each. The samples above 1000 nits add up to 10 + 20 of 2000, or
        // 1.500%.
        summary.add(lit(0, 900.0, 450.0, 10));
        summary.add(lit(1, 1204.5, 300.0, 20));
        const std::string table = summary.table();
        for (const std::string& line : c.lines) EXPECT_NE(table.find(line), std::string::npos) << table;
        for (const std::string& part : c.absent) EXPECT_EQ(table.find(part), std::string::npos) << table;
    }
    // SDR runs have no light lines at all.
    RunSummary sdr(LevelMapping::Nominal);
    sdr.add(frame(0, 0, 4000, 0));
    EXPECT_EQ(sdr.table().find("light"), std::string::npos);
}

}  // namespace
