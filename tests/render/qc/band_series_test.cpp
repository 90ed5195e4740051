/*
 * Feeds two hand-made bands into a `BandSeries` and checks the JSON it builds, once with light
 * figures and once without. Values are compared after parsing, while number formatting is checked
 * in the dumped text.
 */
#include "render/qc/band_series.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace vistrace;

namespace {

BandStatistics band_of(int32_t frame, int32_t level, int64_t outside, bool light) {
    BandStatistics band;
    band.frame = frame;
    band.first_line = 10;
    band.line_count = 2;
    band.samples = 3;
    for (ComponentFigures& figures : band.components) {
        // The extra 1 in the sum keeps the mean from being whole: level 100 gives 301 / 3 =
        // 100.33, so rounding shows.
        figures = ComponentFigures{level - 1, level + 1, int64_t{level} * 3 + 1, outside, 0};
    }
    if (light) band.light = BandLight{1234.5678, 98.7654, 1, std::nullopt, std::nullopt};
    return band;
}

TEST(BandSeries, OneArrayPerFigureRoundedAsTheGraphsShowThem) {
    for (const bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "no light");
        BandSeries series(LevelMapping::Nominal, 1000.0);
        series.add(band_of(0, 100, 1, light), FrameFacts{0, 0.0, "00:00:00:00"});
        // Frame 1 is skipped, so the series has to keep the numbers it is given. The time carries
        // a floating-point tail that must be rounded away.
        series.add(band_of(2, 200, 0, light), FrameFacts{2, 0.08000000000000002, "00:00:00:02"});
        const std::string text = series.json().dump();
        const nlohmann::json json = nlohmann::json::parse(text);
        EXPECT_EQ(json["frame"], nlohmann::json({0, 2}));
        EXPECT_EQ(json["timecode"], nlohmann::json({"00:00:00:00", "00:00:00:02"}));
        EXPECT_EQ(json["components"], nlohmann::json({"Y", "Cb", "Cr"}));
        EXPECT_EQ(json["legal"][0], nlohmann::json({0, 4096}));
        // The first index is the component, the second the position in the series.
        EXPECT_EQ(json["min"][1], nlohmann::json({99, 199}));
        EXPECT_EQ(json["max"][2], nlohmann::json({101, 201}));
        // Written short: 100.33 for 301 / 3, 0.333333 for 1 / 3, 0.08 for the time.
        EXPECT_NE(text.find("[100.33,200.33]"), std::string::npos) << text;
        EXPECT_NE(text.find("[0.333333,0.0]"), std::string::npos) << text;
        EXPECT_NE(text.find("\"time\":[0.0,0.08]"), std::string::npos) << text;
        EXPECT_EQ(text.find("99.0"), std::string::npos) << "whole levels are integers";
        if (light) {
            EXPECT_EQ(json["light"]["max_nits"], nlohmann::json({1234.6, 1234.6}));
            EXPECT_EQ(json["light"]["mean_nits"], nlohmann::json({98.8, 98.8}));
            // One sample of three is above the level; rounding to six decimals makes an exact
            // comparison possible.
            EXPECT_EQ(json["light"]["above_share"][0].get<double>(), 0.333333);
        } else {
            EXPECT_TRUE(json["light"].is_null());
        }
    }
}

}  // namespace
