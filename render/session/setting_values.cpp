/*
 * Moves setting values between the settings tables, the emulated host and JSON. The tables' rows
 * drive the defaults, both JSON directions and the schema: a row's option is the JSON name and its
 * index the slot in SettingValues. The two functions that touch the host go by slot number
 * instead. renderer_range supplies the limits for both settings_from_json and settings_schema, so
 * a number the schema allows is one the parser takes.
 */
#include "render/session/setting_values.h"

#include "render/base/shift_jis.h"
#include "render/base/frame_limits.h"

namespace vistrace {

SettingValues SettingValues::defaults() {
    SettingValues values;
    for (const TrackSetting& setting : TRACK_SETTINGS) values.tracks[setting.index] = setting.default_value;
    // The table holds a number for a checkbox too; exactly 1 means ticked.
    for (const CheckSetting& setting : CHECK_SETTINGS) values.checks[setting.index] = setting.default_value == 1;
    return values;
}

// Positions count from 0, so their maximum is one less than the largest frame side, while a count
// of lines starts at 1 and may reach the longer of the two sides. A setting without a frame
// measure leaves the switch and keeps the table's own limits.
SettingRange renderer_range(const TrackSetting& setting) {
    switch (setting.measure) {
        case FrameMeasure::Column: return {0, MAX_FRAME_WIDTH - 1};
        case FrameMeasure::Row: return {0, MAX_FRAME_HEIGHT - 1};
        case FrameMeasure::LineCount: return {1, std::max(MAX_FRAME_WIDTH, MAX_FRAME_HEIGHT)};
        case FrameMeasure::None: break;
    }
    return {setting.minimum, setting.maximum};
}

// Has the same cases as renderer_range and must change with it. Limits in pixels are put in words,
// because the numbers there belong to the largest frame accepted, not to the one at hand.
std::string renderer_range_text(const TrackSetting& setting) {
    switch (setting.measure) {
        case FrameMeasure::Column: return "0..width − 1";
        case FrameMeasure::Row: return "0..height − 1";
        case FrameMeasure::LineCount: return "1..extent";
        case FrameMeasure::None: break;
    }
    return std::to_string(setting.minimum) + ".." + std::to_string(setting.maximum);
}

// Writes every slot, so nothing set earlier stays behind in the host. The values are handed on
// without a range check here.
void apply_settings(const SettingValues& values, EmulatedHost& host) {
    for (int32_t i = 0; i < TRACK_COUNT; ++i) host.set_track(i, values.tracks[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < CHECK_COUNT; ++i) host.set_check(i, values.checks[static_cast<size_t>(i)] ? 1 : 0);
}

SettingValues host_settings(const EmulatedHost& host) {
    SettingValues values;
    for (int32_t i = 0; i < TRACK_COUNT; ++i) values.tracks[static_cast<size_t>(i)] = host.track(i);
    // Any non-zero state reads as ticked, so a 2 in the host becomes true and apply_settings would
    // hand it back as 1.
    for (int32_t i = 0; i < CHECK_COUNT; ++i) values.checks[static_cast<size_t>(i)] = host.check(i) != 0;
    return values;
}

nlohmann::ordered_json settings_json(const SettingValues& values) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const TrackSetting& setting : TRACK_SETTINGS) json[setting.option] = values.tracks[setting.index];
    for (const CheckSetting& setting : CHECK_SETTINGS) json[setting.option] = values.checks[setting.index];
    return json;
}

Result<SettingValues> settings_from_json(const nlohmann::ordered_json& json, const SettingValues& base,
                                         const std::string& where) {
    if (!json.is_object()) return Failure{where + ": expected an object of settings by name"};
    // Work goes on in a copy of the base: names the object leaves out keep their base value, and a
    // failure halfway returns no partly changed settings.
    SettingValues values = base;
    for (const auto& [name, value] : json.items()) {
        const std::string at = where + "." + name;
        bool known = false;
        for (const TrackSetting& setting : TRACK_SETTINGS) {
            if (name != setting.option) continue;
            known = true;
            const SettingRange range = renderer_range(setting);
            // A number written with a fraction, even 3.0, is a float to the JSON library and is
            // refused.
            if (!value.is_number_integer()) return Failure{at + ": expected a whole number"};
            // Read as 64 bits so that the range test sees the number as given: 4294967296 is
            // refused here, where 32 bits would have made it 0.
            const int64_t number = value.get<int64_t>();
            if (number < range.minimum || number > range.maximum) {
                return Failure{at + ": " + std::to_string(number) + " is outside the range " +
                               std::to_string(range.minimum) + ".." + std::to_string(range.maximum)};
            }
            values.tracks[setting.index] = static_cast<int32_t>(number);
        }
        for (const CheckSetting& setting : CHECK_SETTINGS) {
            if (name != setting.option) continue;
            known = true;
            if (!value.is_boolean()) return Failure{at + ": expected true or false"};
            values.checks[setting.index] = value.get<bool>();
        }
        // A misspelt name is an error, since skipping it would leave the setting at its base value
        // without a word. The schema says the same with additionalProperties.
        if (!known) return Failure{at + ": not a setting of the filter"};
    }
    return values;
}

nlohmann::ordered_json settings_schema() {
    nlohmann::ordered_json properties = nlohmann::ordered_json::object();
    for (const TrackSetting& setting : TRACK_SETTINGS) {
        const SettingRange range = renderer_range(setting);
        // The minimum and maximum are the renderer's, and x-host-range keeps the table's own pair
        // beside them. Keywords starting with "x-" are extras for the viewer that a schema
        // validator passes over. The label is converted because JSON text has to be UTF-8.
        nlohmann::ordered_json property = {
            {"type", "integer"},
            {"minimum", range.minimum},
            {"maximum", range.maximum},
            {"default", setting.default_value},
            {"title", shift_jis_to_utf8(setting.label)},
            {"x-reading", setting.reading},
            {"description", setting.meaning},
            {"x-host-range", {setting.minimum, setting.maximum}},
        };
        if (setting.measure == FrameMeasure::Column) property["x-frame-measure"] = "column";
        if (setting.measure == FrameMeasure::Row) property["x-frame-measure"] = "row";
        if (setting.measure == FrameMeasure::LineCount) property["x-frame-measure"] = "line-count";
        properties[setting.option] = std::move(property);
    }
    for (const CheckSetting& setting : CHECK_SETTINGS) {
        properties[setting.option] = {
            {"type", "boolean"},
            {"default", setting.default_value == 1},
            {"title", shift_jis_to_utf8(setting.label)},
            {"x-reading", setting.reading},
            {"description", setting.meaning},
        };
    }
    // No property is listed as required, which matches settings_from_json filling the gaps from
    // its base.
    return {
        {"$schema", "https://json-schema.org/draft/2020-12/schema"},
        {"title", "vistrace settings"},
        {"type", "object"},
        {"properties", std::move(properties)},
        {"additionalProperties", false},
    };
}

}  // namespace vistrace
