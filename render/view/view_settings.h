#pragma once
// The plug-in's settings as the page sends them: the query parameters carry
// the renderer's option names (x, y, width, ..., vectorscope, no-join, ...)
// and every-line; what is missing keeps the filter table's default. Ranges
// are the renderer's: the band in the frame's pixels, the rest the table's.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "render/base/result.h"
#include "render/session/session.h"
#include "render/session/setting_values.h"

namespace vistrace {

using QueryParameters = std::multimap<std::string, std::string>;

struct ViewSettings {
    SettingValues values = SettingValues::defaults();
    bool every_line = false;
    // The light scale (light-scale=auto|off|nits|percent) and whether the user placed the guides
    // (guide-levels-given, guide-display-given): until then a scale puts them on the HDR reference white.
    LightScaleLook look;
};


// Reads the settings from `query` on top of `base` for a frame of width x
// height; a value that is not a number, is out of range or names no setting
// is refused with a message naming it.
Result<ViewSettings> parse_view_settings(const QueryParameters& query, const ViewSettings& base, int32_t width,
                                         int32_t height);

// Parameter `name` as a whole number in minimum..maximum.
Result<int64_t> parse_whole_number(const QueryParameters& query, const std::string& name, int64_t minimum,
                                   int64_t maximum);

// Names the settings that change what is measured or drawn, for cache keys.
std::string settings_key(const ViewSettings& settings);

// The renderer's options that give these settings ("--y", "700", "--vectorscope", ...): those that
// differ from the table's defaults, and the guides wherever the user placed them.
std::vector<std::string> render_options(const ViewSettings& settings);

// The values the plug-in is handed: the band of every line made explicit for a frame of width x height.
SettingValues values_for_frame(const ViewSettings& settings, int32_t width, int32_t height);

}  // namespace vistrace
