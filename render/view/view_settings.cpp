/*
 * Turns the viewer's settings from one form into another: query parameters into ViewSettings, and
 * those into a key, into command-line options, or into the values for a frame of a given size. The
 * trackbar and checkbox tables drive each loop, while the every-line, light-scale and guide flags
 * stand outside the tables and are handled by name in each function that needs them. Parsing works
 * on a copy of the base settings and stops at the first bad parameter, so a caller gets complete
 * settings or a message.
 */
#include "render/view/view_settings.h"

#include <charconv>
#include <utility>

#include "host/settings_table.h"

namespace vistrace {

namespace {

constexpr const char* EVERY_LINE = "every-line";
constexpr const char* LIGHT_SCALE = "light-scale";
constexpr const char* GUIDE_LEVELS_GIVEN = "guide-levels-given";
constexpr const char* GUIDE_DISPLAY_GIVEN = "guide-display-given";

// The renderer's range of a trackbar for a frame of width x height.
SettingRange frame_range(const TrackSetting& setting, int32_t width, int32_t height, bool vertical) {
    // For 1920 x 1080 a column is 0..1919 and a row 0..1079; a line count is 1..1080, or 1..1920
    // when vertical, where lines are columns. A setting not tied to the frame keeps the table's
    // range.
    switch (setting.measure) {
        case FrameMeasure::Column: return {0, width - 1};
        case FrameMeasure::Row: return {0, height - 1};
        case FrameMeasure::LineCount: return {1, vertical ? width : height};
        case FrameMeasure::None: break;
    }
    return {setting.minimum, setting.maximum};
}

// Null means the parameter is absent, which differs from present but empty. The pointer leads into
// the query, so it must not outlive it.
const std::string* single_value(const QueryParameters& query, const std::string& name) {
    const auto found = query.find(name);
    return found == query.end() ? nullptr : &found->second;
}

// An absent box keeps its current value; an empty one, as in "name=", is refused like any other
// wrong text.
Result<bool> parse_check(const QueryParameters& query, const std::string& name, bool current) {
    const std::string* text = single_value(query, name);
    if (text == nullptr) return current;
    if (*text == "1" || *text == "true") return true;
    if (*text == "0" || *text == "false") return false;
    return Failure{name + "=" + *text + ": not a checkbox value (0 or 1)"};
}

bool known_parameter(const std::string& name) {
    // The second line's names belong to the requests rather than the settings; they pass here
    // because both share one query, and their handlers check the values. A new request parameter
    // must be added, or parse_view_settings refuses the whole query.
    if (name == EVERY_LINE || name == LIGHT_SCALE || name == GUIDE_LEVELS_GIVEN || name == GUIDE_DISPLAY_GIVEN ||
        name == "frame" || name == "at" || name == "format" || name == "picture" || name == "view" || name == "token") {
        return true;
    }
    for (const TrackSetting& setting : TRACK_SETTINGS) {
        if (name == setting.option) return true;
    }
    for (const CheckSetting& setting : CHECK_SETTINGS) {
        if (name == setting.option) return true;
    }
    return false;
}

}  // namespace

Result<int64_t> parse_whole_number(const QueryParameters& query, const std::string& name, int64_t minimum,
                                   int64_t maximum) {
    const std::string* text = single_value(query, name);
    if (text == nullptr) return Failure{name + " is missing"};
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars stops at the first character that is not a digit, so "12a" yields 12 with end at
    // the "a"; comparing end with the text's end refuses it. An empty text, a leading "+" or
    // space, and a number too large for 64 bits fail through the error code.
    if (error != std::errc() || end != text->data() + text->size()) {
        return Failure{name + "=" + *text + ": not a whole number"};
    }
    if (value < minimum || value > maximum) {
        return Failure{name + "=" + *text + ": outside the range " + std::to_string(minimum) + ".." +
                       std::to_string(maximum)};
    }
    return value;
}

Result<ViewSettings> parse_view_settings(const QueryParameters& query, const ViewSettings& base, int32_t width,
                                         int32_t height) {
    // Unknown names are refused before anything is read, so a misspelt setting is reported instead
    // of silently leaving its default.
    for (const auto& [name, value] : query) {
        if (!known_parameter(name)) return Failure{name + ": no such setting"};
    }
    ViewSettings settings = base;
    for (const CheckSetting& setting : CHECK_SETTINGS) {
        bool& ticked = settings.values.checks[static_cast<size_t>(setting.index)];
        Result<bool> given = parse_check(query, setting.option, ticked);
        if (!given.ok()) return Failure{given.error()};
        ticked = given.value();
    }
    Result<bool> every_line = parse_check(query, EVERY_LINE, settings.every_line);
    if (!every_line.ok()) return Failure{every_line.error()};
    settings.every_line = every_line.value();
    for (const auto& [name, given] : {std::pair{GUIDE_LEVELS_GIVEN, &settings.look.guide_levels_given},
                                      std::pair{GUIDE_DISPLAY_GIVEN, &settings.look.guide_display_given}}) {
        Result<bool> value = parse_check(query, name, *given);
        if (!value.ok()) return Failure{value.error()};
        *given = value.value();
    }
    if (const std::string* scale = single_value(query, LIGHT_SCALE)) {
        const std::optional<LightScaleChoice> named = light_scale_named(*scale);
        if (!named) return Failure{std::string(LIGHT_SCALE) + "=" + *scale + ": auto, off, nits or percent"};
        settings.look.light_scale = *named;
    }
    // Read after the checkboxes are parsed, because the vertical box decides the range of a line
    // count. Parsing the trackbars first would check them against the old direction.
    const bool vertical = settings.values.checks[CHECK_VERTICAL];
    for (const TrackSetting& setting : TRACK_SETTINGS) {
        // An absent trackbar keeps the base's value and is not checked against this frame's size.
        if (single_value(query, setting.option) == nullptr) continue;
        const SettingRange range = frame_range(setting, width, height, vertical);
        Result<int64_t> value = parse_whole_number(query, setting.option, range.minimum, range.maximum);
        if (!value.ok()) return Failure{value.error()};
        settings.values.tracks[static_cast<size_t>(setting.index)] = static_cast<int32_t>(value.value());
    }
    return settings;
}

std::string settings_key(const ViewSettings& settings) {
    std::string key = settings.every_line ? "E" : "";
    key += std::string(LIGHT_SCALE_NAMES[static_cast<size_t>(settings.look.light_scale)]) +
           (settings.look.guide_levels_given ? "L" : "") + (settings.look.guide_display_given ? "D" : "") + ",";
    // The commas keep neighbours apart: without them 1 then 23 and 12 then 3 would both read 123.
    // The checkboxes need none, being one digit each.
    for (const int32_t value : settings.values.tracks) key += std::to_string(value) + ",";
    for (const bool ticked : settings.values.checks) key += ticked ? '1' : '0';
    return key;
}

// Lists just what departs from the defaults, so untouched settings give an empty list.
std::vector<std::string> render_options(const ViewSettings& settings) {
    const SettingValues defaults = SettingValues::defaults();
    std::vector<std::string> options;
    const bool vertical = settings.values.checks[CHECK_VERTICAL];
    for (const TrackSetting& setting : TRACK_SETTINGS) {
        const auto i = static_cast<size_t>(setting.index);
        // The band of --every-line, and the position the layout does not read, are left out.
        if (settings.every_line && setting.measure != FrameMeasure::None) continue;
        // A vertical layout reads the column position and a horizontal one the row, so the other
        // is dropped even if it was moved.
        if ((setting.measure == FrameMeasure::Column && !vertical) || (setting.measure == FrameMeasure::Row && vertical)) {
            continue;
        }
        // A guide level the user gave is written even when it equals the default, because having
        // been given is itself a setting that would otherwise be lost.
        const bool guide = setting.index == TRACK_GUIDE1 || setting.index == TRACK_GUIDE2;
        if (settings.values.tracks[i] == defaults.tracks[i] && !(guide && settings.look.guide_levels_given)) continue;
        options.push_back("--" + std::string(setting.option));
        options.push_back(std::to_string(settings.values.tracks[i]));
    }
    for (const CheckSetting& setting : CHECK_SETTINGS) {
        const auto i = static_cast<size_t>(setting.index);
        const bool guides = setting.index == CHECK_GUIDES && settings.look.guide_display_given;
        if (settings.values.checks[i] == defaults.checks[i] && !guides) continue;
        // The "=0" form appears when a box that is ticked by default was cleared, or when the
        // guides were expressly turned off.
        options.push_back("--" + std::string(setting.option) + (settings.values.checks[i] ? "" : "=0"));
    }
    if (settings.every_line) options.push_back("--every-line");
    if (settings.look.light_scale != LightScaleChoice::Auto) {
        options.push_back("--light-scale");
        options.push_back(std::string(LIGHT_SCALE_NAMES[static_cast<size_t>(settings.look.light_scale)]));
    }
    return options;
}

// Widens the band to the whole frame for every-line: at 1920 x 1080 it starts at 0 and spans 1080
// lines, or 1920 when vertical. It changes a copy, so the settings keep the band the user had
// chosen.
SettingValues values_for_frame(const ViewSettings& settings, int32_t width, int32_t height) {
    SettingValues values = settings.values;
    if (settings.every_line) {
        const bool vertical = values.checks[CHECK_VERTICAL];
        values.tracks[vertical ? TRACK_X : TRACK_Y] = 0;
        values.tracks[TRACK_WIDTH] = vertical ? width : height;
    }
    return values;
}

}  // namespace vistrace
