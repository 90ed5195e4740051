/*
 * Renders three frames of 75% bars through the emulated host with a `BandReport` attached, then
 * checks what reached the JSON Lines file and the summary table. The report holds pointers to the
 * writer and the summary, so both are created first and outlive the render. Tracks and checks are
 * set before `init`, and the file is read only after `finish` and `commit`.
 */
#include "render/qc/band_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "host/filter_table.h"
#include "render/media/null_output.h"
#include "render/media/pattern/pattern_input.h"
#include "render/pipeline/render_loop.h"

using namespace vistrace;

namespace {

TEST(BandReport, OneRecordPerOutputFrameOfThePictureAsItReachesThePlugin) {
    // With a window the plug-in gets a copy of the frame; without one, the frame itself.
    for (const int32_t span : {0, 1}) {
        SCOPED_TRACE("span " + std::to_string(span));
        const std::string path = testing::TempDir() + "/band_report_frames.jsonl";
        OutputSet outputs;
        Result<std::unique_ptr<StatsWriter>> stats =
            StatsWriter::open(outputs, path, StatsFormat::JsonLines, LevelMapping::Nominal);
        ASSERT_TRUE(stats.ok()) << stats.error();
        RunSummary summary(LevelMapping::Nominal);

        PatternInput input(TestPattern::Bars75, 160, 120, 5);
        NullOutput output;
        EmulatedHost host(GetFilterTable());
        // The position display marks the edit image itself; the figures must not see the marks.
        host.set_check(CHECK_POSITION, 1);
        host.set_track(TRACK_SPAN, span);
        host.set_track(TRACK_Y, 60);
        host.init();
        BandReport report(host, LevelMapping::Nominal, stats.value().get(), &summary);
        Progress quiet(false, std::nullopt);
        // Both ends of the range count, so 1 to 3 gives three records out of the input's five
        // frames.
        const Result<RenderedFrames> written =
            render_frames(input, output, host, FrameRange{.first = 1, .last = 3}, quiet, StopToken(), {&report});
        host.exit();
        ASSERT_TRUE(written.ok()) << written.error();
        ASSERT_TRUE(stats.value()->finish().ok());
        ASSERT_TRUE(outputs.commit().ok());

        std::ifstream file(path);
        std::vector<int32_t> frames;
        for (std::string line; std::getline(file, line);) {
            const nlohmann::json record = nlohmann::json::parse(line);
            frames.push_back(record["frame"].get<int32_t>());
            EXPECT_EQ(record["first_line"], 60);
            // Row 60 crosses all seven bars: white is 0.75 * 4096 = 3072 and blue 0.114 * 0.75 *
            // 4096, about 350. A brighter or darker mark in the row would shift these.
            EXPECT_EQ(record["components"]["Y"]["min"], 350);
            EXPECT_EQ(record["components"]["Y"]["max"], 3072);
        }
        // Comparing the whole list also catches repeated records and a wrong order.
        EXPECT_EQ(frames, (std::vector<int32_t>{1, 2, 3}));
        EXPECT_NE(summary.table().find("QC summary: 3 frames, yc-waveform over rows 60..60\n"), std::string::npos);
        std::filesystem::remove(path);
    }
}

}  // namespace
