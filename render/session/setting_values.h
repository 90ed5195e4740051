#pragma once
// The values of the filter's settings for one run, as the command line, a
// job file and the viewer give them, and the ranges the renderer takes:
// the host's, except that positions and counts of lines are in the frame's
// own pixels (checked against the frame once it is known).

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "emuhost/emulated_host.h"
#include "host/settings_table.h"
#include "render/base/result.h"

namespace vistrace {

// The values in table order.
struct SettingValues {
    std::array<int32_t, TRACK_COUNT> tracks{};
    std::array<bool, CHECK_COUNT> checks{};  // ticked; the host is handed 1 or 0

    // The settings table's defaults.
    static SettingValues defaults();
    bool operator==(const SettingValues&) const = default;
};

struct SettingRange {
    int32_t minimum;
    int32_t maximum;
};
// The values a trackbar takes in the renderer.
SettingRange renderer_range(const TrackSetting& setting);
// "0..5", or "0..width − 1" for a value in the frame's pixels.
std::string renderer_range_text(const TrackSetting& setting);

void apply_settings(const SettingValues& values, EmulatedHost& host);
// The values `host` holds now.
SettingValues host_settings(const EmulatedHost& host);

// {"x": 100, ..., "vectorscope": false, ...}: every setting by its option name.
nlohmann::ordered_json settings_json(const SettingValues& values);
// The values `json` names over `base`; any other name, a value of the wrong
// type or outside its range is refused with a message that heads with `where`.
Result<SettingValues> settings_from_json(const nlohmann::ordered_json& json, const SettingValues& base,
                                         const std::string& where);
// A JSON Schema (draft 2020-12) of the object settings_json() makes, with each
// setting's label as the host shows it (UTF-8), its reading and meaning, so a
// viewer can lay out its controls from it.
nlohmann::ordered_json settings_schema();

}  // namespace vistrace
