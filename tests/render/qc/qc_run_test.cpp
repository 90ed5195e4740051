/*
 * Feeds made-up frame figures through a QcRun and checks the report it builds: failing ranges,
 * spans, worst frames and the JSON text. Two helpers supply the facts and the levels of a frame,
 * so a test decides frame by frame what is wrong with the picture. The last test covers the limits
 * themselves, read from a house file laid over a named base.
 */
#include "render/qc/qc_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "render/qc/qc_report_json.h"

using namespace vistrace;

namespace {

// Frame `number` of a 25-frames-a-second stream, its facts as the input gives them.
FrameFacts at25(int64_t number) {
    char timecode[16];
    // Frame 40 gives 40 / 25 = 1 second and 40 % 25 = 15 frames, "00:00:01:15". Minutes stay at
    // zero, so numbers must stay below 1500.
    std::snprintf(timecode, sizeof timecode, "00:00:%02d:%02d", static_cast<int>(number / 25), static_cast<int>(number % 25));
    return FrameFacts{number, static_cast<double>(number) / 25.0, timecode, false, 0};
}

// With 1000 samples, `luma_outside` reads as tenths of a percent: 10 is 1%. A black frame has all
// 1000 samples black, and a `difference` of 0 makes it count as frozen.
FrameLevels frame_with(int64_t luma_outside, bool black = false, std::optional<double> difference = 0.5) {
    FrameLevels levels;
    levels.samples = 1000;
    levels.components[LEVEL_Y].above = luma_outside;
    levels.black = black ? 1000 : 0;
    levels.difference = difference;
    return levels;
}

TEST(QcRun, FailingFramesBecomeRangesWithTimecodesAndTheWorstFrame) {
    QcRun run(r103_limits(), 1.0 / 25);
    // Frames 0..59: 10..12 and 40 have more than 1% outside; 20 has exactly 1% (allowed).
    for (int64_t frame = 0; frame < 60; ++frame) {
        const int64_t outside = frame >= 10 && frame <= 12 ? 30 + frame : frame == 40 ? 11 : frame == 20 ? 10 : 0;
        run.add(at25(frame), frame_with(outside));
    }
    const QcReport report = run.report({}, {}, "test");
    EXPECT_FALSE(report.passed);
    // The ranges are 10..12 and 40 alone; frame 20 makes none, because the limit itself still
    // passes.
    ASSERT_EQ(report.failing.size(), 2u);
    EXPECT_EQ(report.failing[0].first.frame, 10);
    EXPECT_EQ(report.failing[0].last.frame, 12);
    EXPECT_EQ(report.failing[0].frames, 3);
    EXPECT_EQ(report.failing[1].first.timecode, "00:00:01:15");
    const CheckOutcome& luma = report.checks[static_cast<size_t>(QcCheck::Luma)];
    ASSERT_TRUE(luma.worst);
    // The outside counts in the first range rise as 30 + frame, so frame 12 has the most: 42 of
    // 1000, or 0.042.
    EXPECT_EQ(luma.worst->frame, 12);
    EXPECT_DOUBLE_EQ(luma.worst_value, 0.042);
    EXPECT_TRUE(report.checks[static_cast<size_t>(QcCheck::Red)].passed);
    // Sub-black is reported, not judged, under R 103.
    EXPECT_FALSE(report.checks[static_cast<size_t>(QcCheck::SubBlack)].judged);
    EXPECT_EQ(report.stream.frames, 60);
    EXPECT_DOUBLE_EQ(report.stream.duration_seconds, 2.4);
}

TEST(QcRun, BlackAndFrozenRunsFailOnlyPastTheirLimit) {
    QcLimits limits = r103_limits();
    limits.black_max_seconds = 1.0;
    // Without a limit the check still lists its spans but is not judged, so the frozen frames
    // below cannot fail the run.
    limits.frozen_max_seconds = std::nullopt;
    QcRun run(limits, 1.0 / 25);
    // Black 0..9 (0.4 s) and 30..59 (1.2 s); frozen 70..99.
    for (int64_t frame = 0; frame < 100; ++frame) {
        const bool black = frame < 10 || (frame >= 30 && frame < 60);
        run.add(at25(frame), frame_with(0, black, frame >= 70 ? 0.0 : 0.5));
    }
    const QcReport report = run.report({}, {}, "test");
    const CheckOutcome& black = report.checks[static_cast<size_t>(QcCheck::Black)];
    ASSERT_EQ(black.spans.size(), 2u);
    EXPECT_FALSE(black.spans[0].fails);
    EXPECT_TRUE(black.spans[1].fails);
    EXPECT_DOUBLE_EQ(black.spans[1].seconds, 1.2);
    // For a check on runs, the worst frame is the first frame of the longest run.
    EXPECT_EQ(black.worst->frame, 30);
    const CheckOutcome& frozen = report.checks[static_cast<size_t>(QcCheck::Frozen)];
    EXPECT_FALSE(frozen.judged);
    ASSERT_EQ(frozen.spans.size(), 1u);
    EXPECT_EQ(frozen.spans[0].frames, 30);
    EXPECT_FALSE(report.passed);
    ASSERT_EQ(report.failing.size(), 1u);
    EXPECT_EQ(report.failing[0].first.frame, 30);
    EXPECT_EQ(report.failing[0].last.frame, 59);

    // The document is const, and a const lookup of a missing key is undefined in nlohmann::json,
    // so each key read below has to be present.
    const nlohmann::json json = nlohmann::json::parse(qc_report_text(report));
    EXPECT_EQ(json["verdict"], "failed");
    // Frame 30 is one second and 5 frames in.
    EXPECT_EQ(json["checks"]["black"]["spans"][1]["first_timecode"], "00:00:01:05");
    EXPECT_EQ(json["frames"].size(), 100u);
    EXPECT_EQ(json["limits"]["frozen"]["max_run_seconds"], nullptr);
}

TEST(QcLimits, HouseFileStartsFromItsBaseAndRefusesWhatItDoesNotKnow) {
    const Result<QcLimits> house = limits_from_json(
        R"({"base":"nominal","levels":{"luma":[10,240]},"black":{"max_run_seconds":null}})", "house.json");
    ASSERT_TRUE(house.ok()) << house.error();
    EXPECT_EQ(house.value().name, "house.json");
    EXPECT_EQ(house.value().luma.low, 10);
    EXPECT_EQ(house.value().rgb.high, 235);  // from nominal
    EXPECT_FALSE(house.value().low_pass);
    EXPECT_FALSE(house.value().black_max_seconds);
    // What limits_json writes reads back as the same limits.
    const Result<QcLimits> again = limits_from_json(limits_json(house.value()).dump(), "house.json");
    ASSERT_TRUE(again.ok()) << again.error();
    // Compared as JSON, so a limit that is null has to come back as null too.
    EXPECT_EQ(limits_json(again.value()), limits_json(house.value()));

    // In order: a low above its high, a misspelt level, a misspelt check, a share above 1, a root
    // that is no object, and text that is not JSON.
    for (const char* bad : {R"({"levels":{"luma":[250,5]}})", R"({"levels":{"lumma":[5,246]}})",
                            R"({"blak":{}})", R"({"sub_black":{"max_share":2}})", "[1]", "{"}) {
        const Result<QcLimits> refused = limits_from_json(bad, "bad.json");
        ASSERT_FALSE(refused.ok()) << bad;
        // rfind from position 0 matches only at the start: the message must open with the file's
        // name.
        EXPECT_EQ(refused.error().rfind("bad.json: ", 0), 0u) << refused.error();
    }
    EXPECT_FALSE(limits_named("no-such-file.json").ok());
}

}  // namespace
