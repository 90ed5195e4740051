/*
 * Measures bands of real test patterns and checks how their figures are written, as JSON records
 * and as CSV rows that must agree with each other. The later tests follow the file itself through
 * a StatsWriter and its OutputSet. The order is open, write once for each frame, finish, then
 * commit on the set; the file appears under its own name only after the commit.
 */
#include "render/qc/stats_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/filter_table.h"
#include "render/media/pattern/test_patterns.h"
#include "render/qc/band_report.h"

using namespace vistrace;

namespace {

// Draws the pattern in a 720x576 frame and measures the band that the host's controls select.
// `configure` has to run before host_scope_settings, which turns the controls into the settings to
// measure with.
BandStatistics band_of(TestPattern which, int32_t number, const std::function<void(EmulatedHost&)>& configure,
                       LevelMapping levels) {
    HostFrame picture = HostFrame::with_margin(720, 576);
    draw_test_pattern(which, picture);
    EmulatedHost host(GetFilterTable());
    configure(host);
    return measure_band(number, picture, host_scope_settings(host, 720, 576), levels);
}

// With `keep_last`, an empty field at the end counts too.
std::vector<std::string> split(const std::string& line, char separator, bool keep_last = false) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    // getline gives no field after a final separator: "a,b," yields only "a" and "b".
    for (std::string field; std::getline(stream, field, separator);) fields.push_back(field);
    // Adds the field getline left out, so "a,b," becomes three fields.
    if (keep_last && !line.empty() && line.back() == separator) fields.emplace_back();
    return fields;
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(StatsWriter, JsonRecordCarriesTheFrameSelectionAndEveryFigure) {
    const BandStatistics band = band_of(
        TestPattern::Bars100, 12,
        [](EmulatedHost& h) {
            h.set_track(TRACK_Y, 40);
            h.set_track(TRACK_WIDTH, 3);
        },
        LevelMapping::Codes);
    const nlohmann::json record = nlohmann::json::parse(stats_json(band, LevelMapping::Codes));
    EXPECT_EQ(record["frame"], 12);
    EXPECT_EQ(record["layout"], "yc-waveform");
    EXPECT_EQ(record["orientation"], "rows");
    EXPECT_EQ(record["first_line"], 40);
    EXPECT_EQ(record["line_count"], 3);
    // Every sample of the three selected rows counts, 2160 in all.
    EXPECT_EQ(record["samples"], 3 * 720);
    EXPECT_EQ(record["levels"], "codes");
    ASSERT_EQ(record["components"].size(), 3u);
    const auto names = component_names(band.family);
    for (size_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(names[c]);
        const nlohmann::json& figures = record["components"][std::string(names[c])];
        EXPECT_EQ(figures["min"], band.components[c].minimum);
        EXPECT_EQ(figures["max"], band.components[c].maximum);
        // Exact equality, not a tolerance: the JSON text must carry enough digits for the double
        // to come back unchanged.
        EXPECT_EQ(figures["mean"].get<double>(), band.mean(c));
        EXPECT_EQ(figures["outside_legal_share"].get<double>(), band.outside_legal_share(c));
        EXPECT_EQ(figures["outside_nominal_count"], band.components[c].outside_nominal);
    }
    // The white bar, 103 of 720 columns, passes the white line.
    EXPECT_DOUBLE_EQ(record["components"]["Y"]["outside_legal_share"].get<double>(), 103.0 / 720.0);
}

TEST(StatsWriter, CsvAndJsonAgree) {
    struct Case {
        const char* label;
        TestPattern pattern;
        std::function<void(EmulatedHost&)> configure;
    };
    const Case cases[] = {
        {"YC rows", TestPattern::LumaRamp, [](EmulatedHost& h) { h.set_track(TRACK_WIDTH, 2); }},
        {"RGB columns", TestPattern::ChromaSweep,
         [](EmulatedHost& h) {
             h.set_check(CHECK_RGB, 1);
             h.set_check(CHECK_VERTICAL, 1);
             h.set_track(TRACK_X, 600);
         }},
        {"vectorscope", TestPattern::Bars75, [](EmulatedHost& h) { h.set_check(CHECK_VECTORSCOPE, 1); }},
    };
    for (const Case& c : cases) {
        for (const bool light : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.label << (light ? ", with light figures" : ""));
            BandStatistics band = band_of(c.pattern, 3, c.configure, LevelMapping::Codes);
            // The missing last share is written as null in JSON and as an empty field in CSV, and
            // the loop below accepts that pairing for light figures only.
            if (light) band.light = BandLight{1204.5, 356.25, 12, 30, std::nullopt};
            const std::vector<std::string> header = split(stats_csv_header(band.family, light), ',');
            // If the last figure is empty the row ends in a comma; keeping that field is what lets
            // the row match the header in length.
            const std::vector<std::string> row = split(stats_csv_row(band, LevelMapping::Codes), ',', true);
            ASSERT_EQ(header.size(), row.size());
            // 16 columns describe the frame and the band, and each of the three components adds 5,
            // which makes 31. Light figures bring it to 37.
            ASSERT_EQ(header.size(), 16u + 3 * 5 + (light ? 6 : 0));
            const nlohmann::json record = nlohmann::json::parse(stats_json(band, LevelMapping::Codes));
            for (size_t i = 0; i < header.size(); ++i) {
                SCOPED_TRACE(header[i]);
                // A component's column is its name, an underscore and the figure, so "Y_min" is
                // looked up as "Y", then "min". Only the first underscore splits, which keeps
                // "outside_legal_share" whole. "first_line" splits as well, but "first" is no
                // component, so the full name is looked up in the record instead.
                const size_t underscore = header[i].find('_');
                const std::string component = header[i].substr(0, underscore);
                const bool light_figure = record.contains("light") && record["light"].contains(header[i]);
                const nlohmann::json& value = light_figure ? record["light"][header[i]]
                                              : record["components"].contains(component)
                                                  ? record["components"][component][header[i].substr(underscore + 1)]
                                                  : record[header[i]];
                if (light_figure && value.is_null()) {
                    EXPECT_EQ(row[i], "");  // a share only BT.2020 values have
                    continue;
                }
                ASSERT_FALSE(value.is_null());
                if (value.is_string()) {
                    EXPECT_EQ(row[i], value.get<std::string>());
                } else if (value.is_boolean()) {
                    EXPECT_EQ(row[i], value.get<bool>() ? "true" : "false");
                } else {
                    // Compared as numbers, since the two formats may spell the same value
                    // differently.
                    EXPECT_EQ(std::stod(row[i]), value.get<double>());
                }
            }
        }
    }
}

TEST(StatsWriter, FileAppearsWhenFinishedWithOneHeaderAndALinePerFrame) {
    const std::string path = testing::TempDir() + "/stats_writer_frames.csv";
    // A file left by an earlier run would upset the check below that nothing exists before the
    // commit.
    std::filesystem::remove(path);
    const auto configure = [](EmulatedHost&) {};
    {
        // Declared before the writer, so it is destroyed after it.
        OutputSet outputs;
        Result<std::unique_ptr<StatsWriter>> writer =
            StatsWriter::open(outputs, path, StatsFormat::Csv, LevelMapping::Nominal);
        ASSERT_TRUE(writer.ok()) << writer.error();
        for (int32_t frame = 0; frame < 3; ++frame) {
            ASSERT_TRUE(
                writer.value()
                    ->write(band_of(TestPattern::Bars75, frame, configure, LevelMapping::Nominal), FrameFacts{})
                    .ok());
        }
        ASSERT_TRUE(writer.value()->finish().ok());
        // Finishing the writer is not enough to show the file; the set puts its outputs in place
        // at the commit.
        EXPECT_FALSE(std::filesystem::exists(path));
        ASSERT_TRUE(outputs.commit().ok());
    }
    const std::vector<std::string> lines = split(read_file(path), '\n');
    // One header and three rows. The newline at the end of the file adds no fifth entry, because
    // split is called without `keep_last`.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], stats_csv_header(ScopeFamily::YcWaveform));
    for (int32_t frame = 0; frame < 3; ++frame) EXPECT_EQ(split(lines[1 + frame], ',')[0], std::to_string(frame));
}

// Leaves the scope after a frame was written, with neither finish nor commit, as a run that breaks
// off would. Destroying the writer and the set must not put the file in place.
TEST(StatsWriter, UnfinishedFileLeavesNothingBehind) {
    const std::string path = testing::TempDir() + "/stats_writer_unfinished.jsonl";
    std::filesystem::remove(path);
    {
        OutputSet outputs;
        Result<std::unique_ptr<StatsWriter>> writer =
            StatsWriter::open(outputs, path, StatsFormat::JsonLines, LevelMapping::Nominal);
        ASSERT_TRUE(writer.ok());
        ASSERT_TRUE(writer.value()
                        ->write(band_of(
                                   TestPattern::Bars75, 0, [](EmulatedHost&) {}, LevelMapping::Nominal),
                               FrameFacts{})
                        .ok());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(StatsWriter, UnwritablePathIsRefusedAtOpen) {
    OutputSet outputs;
    Result<std::unique_ptr<StatsWriter>> writer =
        StatsWriter::open(outputs, "/nonexistent/stats.jsonl", StatsFormat::JsonLines, LevelMapping::Nominal);
    ASSERT_FALSE(writer.ok());
    // The refusal names the option, the path and the folder, and ends with the system's own
    // reason. It comes at open, before any frame has been measured.
    EXPECT_EQ(writer.error(), "--stats /nonexistent/stats.jsonl: cannot create a file in /nonexistent: No such file or directory");
}

}  // namespace
