/*
 * Holds the README, the host's filter table, the JSON reader and writer, and the JSON schema to
 * the same TRACK_SETTINGS and CHECK_SETTINGS rows. The first two tests walk those rows and compare
 * text or arrays with them; the JSON tests go through settings_from_json, which lays an object
 * over a base SettingValues and reports failure in its Result. A changed row therefore has to
 * reach README.md and, where they spell out numbers, the literals below.
 */
#include "render/session/setting_values.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/filter_table.h"
#include "render/base/shift_jis.h"

using namespace vistrace;

namespace {

// The README's settings table as the settings table makes it.
std::string markdown_table() {
    std::string table = "| option | label | default | range | meaning |\n|---|---|---|---|---|\n";
    // Labels are stored in Shift-JIS, so they become UTF-8 before they are compared with the
    // reading, which is added in brackets only where it differs.
    const auto label = [](const auto& setting) {
        const std::string shown = shift_jis_to_utf8(setting.label);
        return shown == setting.reading ? shown : shown + " (" + setting.reading + ")";
    };
    for (const TrackSetting& setting : TRACK_SETTINGS) {
        std::string range = renderer_range_text(setting);
        // A setting measured against the frame shows two ranges: the renderer's text first, then
        // the host's fixed minimum and maximum.
        if (setting.measure != FrameMeasure::None) {
            range += " (host " + std::to_string(setting.minimum) + ".." + std::to_string(setting.maximum) + ")";
        }
        table += "| `--" + std::string(setting.option) + "` | " + label(setting) + " | " +
                 std::to_string(setting.default_value) + " | " + range + " | " + setting.meaning + " |\n";
    }
    for (const CheckSetting& setting : CHECK_SETTINGS) {
        // A checkbox has no range, but its empty cell stays so that the row keeps five columns.
        table += "| `--" + std::string(setting.option) + "` | " + label(setting) + " | " +
                 (setting.default_value == 1 ? "on" : "off") + " | | " + setting.meaning + " |\n";
    }
    return table;
}

TEST(SettingsTable, TheReadmesTableIsTheSettingsTable) {
    // Binary mode keeps the line endings as stored, because the comparison below is byte for byte
    // and expects bare newlines.
    std::ifstream file(std::filesystem::path(VISTRACE_SOURCE_DIR) / "README.md", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string readme = text.str();
    const size_t marker = readme.find("<!-- The settings table:");
    ASSERT_NE(marker, std::string::npos) << "README.md has lost the settings table's marker";
    const size_t start = readme.find('\n', marker) + 1;
    // The table runs from the line after the marker to the first blank line. The extra 1 in the
    // length keeps the last row's newline, which markdown_table() also writes.
    const size_t end = readme.find("\n\n", start);
    EXPECT_EQ(readme.substr(start, end + 1 - start), markdown_table())
        << "README.md's settings table differs from host/settings_table.h; put this in its place:\n"
        << markdown_table();
}

TEST(SettingsTable, FilterTableArraysAreTheSettingsTable) {
    const FilterTable& table = *GetFilterTable();
    for (const TrackSetting& setting : TRACK_SETTINGS) {
        // The setting's own index picks the slot, so the order of the rows need not be the order
        // of the arrays.
        EXPECT_STREQ(table.track_labels[setting.index], setting.label);
        EXPECT_EQ(table.track_defaults[setting.index], setting.default_value);
        EXPECT_EQ(table.track_minimums[setting.index], setting.minimum);
        EXPECT_EQ(table.track_maximums[setting.index], setting.maximum);
    }
    for (const CheckSetting& setting : CHECK_SETTINGS) {
        EXPECT_STREQ(table.check_labels[setting.index], setting.label);
        EXPECT_EQ(table.check_defaults[setting.index], setting.default_value);
    }
}

TEST(SettingValuesJson, ReadsBackWhatItWrites) {
    SettingValues values = SettingValues::defaults();
    // 1919 is past the host's 0..855 for x but inside the 0..8191 that the JSON reader takes.
    values.tracks[TRACK_X] = 1919;
    values.tracks[TRACK_SPAN] = 5;
    values.checks[CHECK_VERTICAL] = true;
    const Result<SettingValues> read = settings_from_json(settings_json(values), SettingValues::defaults(), "settings");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), values);
    // A partial object changes only what it names.
    const Result<SettingValues> partial =
        settings_from_json(nlohmann::ordered_json{{"rgb", true}}, values, "settings");
    ASSERT_TRUE(partial.ok()) << partial.error();
    EXPECT_TRUE(partial.value().checks[CHECK_RGB]);
    // The base here was values, not the defaults, so x must still be 1919.
    EXPECT_EQ(partial.value().tracks[TRACK_X], 1919);
}

TEST(SettingValuesJson, RefusesWhatNoSettingTakes) {
    const struct {
        nlohmann::ordered_json json;
        const char* message;
    } cases[] = {
        {{{"span", 6}}, "job.settings.span: 6 is outside the range 0..5"},
        {{{"x", 8192}}, "job.settings.x: 8192 is outside the range 0..8191"},
        {{{"width", 0}}, "job.settings.width: 0 is outside the range 1..8192"},
        {{{"guide1", 1.5}}, "job.settings.guide1: expected a whole number"},
        {{{"rgb", 1}}, "job.settings.rgb: expected true or false"},
        {{{"colour", true}}, "job.settings.colour: not a setting of the filter"},
        {nlohmann::ordered_json::array(), "job.settings: expected an object of settings by name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.dump());
        // The last argument is the path that opens each message; the setting's name follows it
        // after a dot.
        const Result<SettingValues> read = settings_from_json(c.json, SettingValues::defaults(), "job.settings");
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), c.message);
    }
}

TEST(SettingsSchema, DescribesEverySettingWithItsRangeAndDefault) {
    const nlohmann::ordered_json schema = settings_schema();
    const nlohmann::ordered_json& properties = schema.at("properties");
    ASSERT_EQ(properties.size(), size_t{TRACK_COUNT} + size_t{CHECK_COUNT});
    // ordered_json keeps insertion order, so begin() is the first property written, not the first
    // by alphabet.
    EXPECT_EQ(properties.begin().key(), "x");  // table order, for a viewer's controls
    EXPECT_EQ(properties.at("span").at("maximum"), MAX_SPAN);
    EXPECT_EQ(properties.at("width").at("title"), "幅");
    EXPECT_EQ(properties.at("x").at("x-host-range"), nlohmann::ordered_json::array({0, 855}));
    EXPECT_EQ(properties.at("guides").at("type"), "boolean");
    // The schema closes the object just as the reader refuses "colour" above.
    EXPECT_EQ(schema.at("additionalProperties"), false);
}

}  // namespace
