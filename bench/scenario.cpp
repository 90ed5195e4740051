/*
 * Turns a benchmark scenario into a label, host settings and a sample count. One table maps
 * layouts to names in both directions, and two predicates tell which layouts run over columns and
 * which are position layouts. The settings and the count take the measured axis from the same
 * predicate, so the count follows what was set on the host.
 */
#include "bench/scenario.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<BenchLayout, const char*>, 8> LAYOUT_NAMES = {{
    {BenchLayout::VectorColumns, "vector_columns"},
    {BenchLayout::VectorRows, "vector_rows"},
    {BenchLayout::RgbColumns, "rgb_columns"},
    {BenchLayout::RgbRows, "rgb_rows"},
    {BenchLayout::YcColumns, "yc_columns"},
    {BenchLayout::YcRows, "yc_rows"},
    {BenchLayout::PositionColumns, "position_columns"},
    {BenchLayout::PositionRows, "position_rows"},
}};

bool over_columns(BenchLayout layout) {
    return layout == BenchLayout::VectorColumns || layout == BenchLayout::RgbColumns ||
           layout == BenchLayout::YcColumns || layout == BenchLayout::PositionColumns;
}

bool is_position(BenchLayout layout) {
    return layout == BenchLayout::PositionColumns || layout == BenchLayout::PositionRows;
}

}  // namespace

const char* layout_name(BenchLayout layout) {
    for (const auto& [known, name] : LAYOUT_NAMES)
        if (known == layout) return name;
    return "";
}

bool layout_from_name(const std::string& name, BenchLayout& layout) {
    for (const auto& [known, known_name] : LAYOUT_NAMES) {
        if (name == known_name) {
            layout = known;
            return true;
        }
    }
    // An unknown name leaves the caller's layout as it was.
    return false;
}

std::string scenario_label(const BenchScenario& scenario) {
    std::string label = layout_name(scenario.layout);
    label += scenario.full_band ? "/full" : "/line";
    // Position labels stop here, so position scenarios that differ only in span, join or channels
    // share one label.
    if (is_position(scenario.layout)) return label;
    label += "/span" + std::to_string(scenario.span);
    label += scenario.join ? "/join" : "/nojoin";
    if (scenario.track_channels != 0) label += "/channels" + std::to_string(scenario.track_channels);
    return label;
}

void apply_scenario(EmulatedHost& host, const BenchScenario& scenario, int32_t width, int32_t height) {
    const BenchLayout layout = scenario.layout;
    const bool columns = over_columns(layout);
    // Both boxes are written for every layout, off as well as on; the YC and position layouts
    // leave both clear.
    host.set_check(CHECK_VECTORSCOPE, layout == BenchLayout::VectorColumns || layout == BenchLayout::VectorRows);
    host.set_check(CHECK_RGB, layout == BenchLayout::RgbColumns || layout == BenchLayout::RgbRows);
    host.set_check(CHECK_VERTICAL, columns);
    host.set_check(CHECK_POSITION, is_position(layout));
    host.set_check(CHECK_NO_JOIN, !scenario.join);
    host.set_track(TRACK_SPAN, scenario.span);
    host.set_track(TRACK_CHANNELS, scenario.track_channels);
    // Without full_band these three tracks keep their present values, so a single-line scenario
    // relies on a host still at its defaults.
    if (scenario.full_band) {
        host.set_track(TRACK_X, 0);
        host.set_track(TRACK_Y, 0);
        // The band is counted in lines across the measured axis: 1080 for rows of a 1920x1080
        // frame, 1920 for columns.
        host.set_track(TRACK_WIDTH, columns ? width : height);
    }
}

int64_t samples_per_frame(const BenchScenario& scenario, int32_t width, int32_t height) {
    const bool columns = over_columns(scenario.layout);
    const int64_t lines = scenario.full_band ? (columns ? width : height) : 1;
    const int64_t along = columns ? height : width;
    // The window holds the current frame and span on each side. One row of 1920 samples at span 5
    // gives 1 * 1920 * 11 = 21120.
    const int64_t frames = is_position(scenario.layout) ? 1 : 2 * scenario.span + 1;
    return lines * along * frames;
}
