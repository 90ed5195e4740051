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
    band.samples = 1000;
    band.components[0] = ComponentFigures{low, high, 0, outside_legal, outside_nominal};
    return band;
}

TEST(RunSummary, TableGathersTheWholeRun) {
    RunSummary summary(LevelMapping::Codes);
    summary.add(frame(0, 300, 3000, 0));
    summary.add(frame(1, 100, 3500, 20, 0));
    summary.add(frame(2, 280, 4100, 10, 4));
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
    const int64_t outside[] = {5, 0, 9, 5, 1, 9, 7, 2};
    for (int32_t n = 0; n < 8; ++n) summary.add(frame(n, 0, 0, outside[n]));
    const std::string table = summary.table();
    const std::string list = table.substr(table.find("frames most outside legal:\n"));
    std::vector<std::string> frames;
    for (size_t at = list.find("frame "); at != std::string::npos; at = list.find("frame ", at + 1)) {
        frames.push_back(list.substr(at + 6, list.find(' ', at + 6) - at - 6));
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"2", "5", "6", "0", "3"}));
}

TEST(RunSummary, CleanRunSaysSo) {
    RunSummary summary(LevelMapping::Nominal);
    summary.add(frame(0, 0, 4096, 0));
    const std::string table = summary.table();
    EXPECT_NE(table.find("QC summary: 1 frame, "), std::string::npos) << table;
    EXPECT_NE(table.find("frames most outside legal: none\n"), std::string::npos) << table;
}

}  // namespace
