#include "render/view/view_settings.h"

#include <charconv>

#include "host/filter_settings.h"
#include "render/cli/shift_jis.h"

namespace vistrace {

namespace {

constexpr const char* EVERY_LINE = "every-line";

// The renderer's range of trackbar `index` for a frame of width x height.
std::pair<int32_t, int32_t> track_range(const FilterTable& table, int32_t index, int32_t width, int32_t height,
                                        bool vertical) {
    if (index == TRACK_X) return {0, width - 1};
    if (index == TRACK_Y) return {0, height - 1};
    if (index == TRACK_WIDTH) return {1, vertical ? width : height};
    return {table.track_minimums[index], table.track_maximums[index]};
}

const std::string* single_value(const QueryParameters& query, const std::string& name) {
    const auto found = query.find(name);
    return found == query.end() ? nullptr : &found->second;
}

Result<bool> parse_check(const QueryParameters& query, const std::string& name, bool current) {
    const std::string* text = single_value(query, name);
    if (text == nullptr) return current;
    if (*text == "1" || *text == "true") return true;
    if (*text == "0" || *text == "false") return false;
    return Failure{name + "=" + *text + ": not a checkbox value (0 or 1)"};
}

bool known_parameter(const std::string& name) {
    if (name == EVERY_LINE || name == "frame" || name == "format" || name == "picture" || name == "token") return true;
    for (const SettingName& setting : TRACK_NAMES) {
        if (setting.option == name) return true;
    }
    for (const SettingName& setting : CHECK_NAMES) {
        if (setting.option == name) return true;
    }
    return false;
}

}  // namespace

ViewSettings default_view_settings(const FilterTable& table) {
    ViewSettings settings;
    for (int32_t i = 0; i < TRACK_COUNT && i < table.track_count; ++i) {
        settings.values.tracks[static_cast<size_t>(i)] = table.track_defaults[i];
    }
    for (int32_t i = 0; i < CHECK_COUNT && i < table.check_count; ++i) {
        settings.values.checks[static_cast<size_t>(i)] = table.check_defaults[i] == 1;
    }
    return settings;
}

Result<int64_t> parse_whole_number(const QueryParameters& query, const std::string& name, int64_t minimum,
                                   int64_t maximum) {
    const std::string* text = single_value(query, name);
    if (text == nullptr) return Failure{name + " is missing"};
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) {
        return Failure{name + "=" + *text + ": not a whole number"};
    }
    if (value < minimum || value > maximum) {
        return Failure{name + "=" + *text + ": outside the range " + std::to_string(minimum) + ".." +
                       std::to_string(maximum)};
    }
    return value;
}

Result<ViewSettings> parse_view_settings(const QueryParameters& query, const FilterTable& table, const ViewSettings& base,
                                         int32_t width, int32_t height) {
    for (const auto& [name, value] : query) {
        if (!known_parameter(name)) return Failure{name + ": no such setting"};
    }
    ViewSettings settings = base;
    for (int32_t i = 0; i < CHECK_COUNT && i < table.check_count; ++i) {
        Result<bool> ticked = parse_check(query, std::string(CHECK_NAMES[static_cast<size_t>(i)].option),
                                          settings.values.checks[static_cast<size_t>(i)]);
        if (!ticked.ok()) return Failure{ticked.error()};
        settings.values.checks[static_cast<size_t>(i)] = ticked.value();
    }
    Result<bool> every_line = parse_check(query, EVERY_LINE, settings.every_line);
    if (!every_line.ok()) return Failure{every_line.error()};
    settings.every_line = every_line.value();
    const bool vertical = settings.values.checks[CHECK_VERTICAL];
    for (int32_t i = 0; i < TRACK_COUNT && i < table.track_count; ++i) {
        const std::string name(TRACK_NAMES[static_cast<size_t>(i)].option);
        if (single_value(query, name) == nullptr) continue;
        const auto [minimum, maximum] = track_range(table, i, width, height, vertical);
        Result<int64_t> value = parse_whole_number(query, name, minimum, maximum);
        if (!value.ok()) return Failure{value.error()};
        settings.values.tracks[static_cast<size_t>(i)] = static_cast<int32_t>(value.value());
    }
    return settings;
}

std::string settings_key(const ViewSettings& settings) {
    std::string key = settings.every_line ? "E" : "";
    for (const int32_t value : settings.values.tracks) key += std::to_string(value) + ",";
    for (const bool ticked : settings.values.checks) key += ticked ? '1' : '0';
    return key;
}

std::vector<std::string> render_options(const ViewSettings& settings, const FilterTable& table) {
    const ViewSettings defaults = default_view_settings(table);
    std::vector<std::string> options;
    const bool vertical = settings.values.checks[CHECK_VERTICAL];
    for (int32_t i = 0; i < TRACK_COUNT; ++i) {
        const int32_t value = settings.values.tracks[static_cast<size_t>(i)];
        // The band of --every-line, and the position the layout does not read, are left out.
        if (settings.every_line && (i == TRACK_X || i == TRACK_Y || i == TRACK_WIDTH)) continue;
        if ((i == TRACK_X && !vertical) || (i == TRACK_Y && vertical)) continue;
        if (value == defaults.values.tracks[static_cast<size_t>(i)]) continue;
        options.push_back("--" + std::string(TRACK_NAMES[static_cast<size_t>(i)].option));
        options.push_back(std::to_string(value));
    }
    for (int32_t i = 0; i < CHECK_COUNT; ++i) {
        const bool ticked = settings.values.checks[static_cast<size_t>(i)];
        if (ticked == defaults.values.checks[static_cast<size_t>(i)]) continue;
        options.push_back("--" + std::string(CHECK_NAMES[static_cast<size_t>(i)].option) + (ticked ? "" : "=0"));
    }
    if (settings.every_line) options.push_back("--every-line");
    return options;
}

nlohmann::json settings_schema(const FilterTable& table, int32_t width, int32_t height) {
    nlohmann::json tracks = nlohmann::json::array(), checks = nlohmann::json::array();
    for (int32_t i = 0; i < TRACK_COUNT && i < table.track_count; ++i) {
        const SettingName& name = TRACK_NAMES[static_cast<size_t>(i)];
        const auto [minimum, maximum] = track_range(table, i, width, height, false);
        nlohmann::json track = {{"option", name.option},       {"label", shift_jis_to_utf8(table.track_labels[i])},
                                {"reading", name.reading},     {"meaning", name.meaning},
                                {"minimum", minimum},          {"maximum", maximum},
                                {"default", table.track_defaults[i]}};
        if (i == TRACK_WIDTH) track["maximum_vertical"] = width;
        tracks.push_back(std::move(track));
    }
    for (int32_t i = 0; i < CHECK_COUNT && i < table.check_count; ++i) {
        const SettingName& name = CHECK_NAMES[static_cast<size_t>(i)];
        checks.push_back({{"option", name.option},
                          {"label", shift_jis_to_utf8(table.check_labels[i])},
                          {"reading", name.reading},
                          {"meaning", name.meaning},
                          {"default", table.check_defaults[i] == 1}});
    }
    return {{"tracks", std::move(tracks)}, {"checks", std::move(checks)}};
}

}  // namespace vistrace
