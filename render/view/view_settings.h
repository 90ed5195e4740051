#pragma once
// The plug-in's settings as the page sends them: the query parameters carry
// the renderer's option names (x, y, width, ..., vectorscope, no-join, ...)
// and every-line; what is missing keeps the filter table's default. Ranges
// are the renderer's: the band in the frame's pixels, the rest the table's.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host_records.h"
#include "render/cli/setting_options.h"
#include "render/base/result.h"

namespace vistrace {

using QueryParameters = std::multimap<std::string, std::string>;

struct ViewSettings {
    SettingValues values;
    bool every_line = false;
};

// The table's defaults.
ViewSettings default_view_settings(const FilterTable& table);

// Reads the settings from `query` on top of `base` for a frame of width x
// height; a value that is not a number, is out of range or names no setting
// is refused with a message naming it.
Result<ViewSettings> parse_view_settings(const QueryParameters& query, const FilterTable& table, const ViewSettings& base,
                                         int32_t width, int32_t height);

// Parameter `name` as a whole number in minimum..maximum.
Result<int64_t> parse_whole_number(const QueryParameters& query, const std::string& name, int64_t minimum,
                                   int64_t maximum);

// Names the settings that change what is measured or drawn, for cache keys.
std::string settings_key(const ViewSettings& settings);

// The renderer's options that give these settings ("--y", "700", "--vectorscope", ...): only those
// that differ from the table's defaults.
std::vector<std::string> render_options(const ViewSettings& settings, const FilterTable& table);

// Every setting as a control for the page: option name, the host's label (UTF-8),
// its English reading and meaning, the range for this frame size and the default.
nlohmann::json settings_schema(const FilterTable& table, int32_t width, int32_t height);

}  // namespace vistrace
