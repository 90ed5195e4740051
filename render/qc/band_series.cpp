/*
 * Collects per-frame figures into parallel arrays and turns them into one JSON object. add()
 * appends at the same index in every frame array, so entry i of each belongs to the same frame.
 * json() takes the band's description from the first frame added and leaves the series unchanged,
 * so it can be called at any point.
 */
#include "render/qc/band_series.h"

#include <nlohmann/json.hpp>

#include "render/qc/compact_figures.h"
#include "render/qc/legal_levels.h"

namespace vistrace {

void BandSeries::add(const BandStatistics& band, const FrameFacts& facts) {
    // Later frames do not alter the description, even if their band differs.
    if (!first_) first_ = band;
    frame_.push_back(facts.number);
    time_.push_back(rounded_figure(facts.seconds, 1e6));
    timecode_.push_back(facts.timecode);
    for (size_t c = 0; c < 3; ++c) {
        minimum_[c].push_back(band.components[c].minimum);
        mean_[c].push_back(rounded_figure(band.mean(c), 100));
        maximum_[c].push_back(band.components[c].maximum);
        outside_legal_[c].push_back(significant_figure(band.outside_legal_share(c)));
    }
    // Light must come with every frame or with none, since these arrays have no frame numbers of
    // their own and are matched by index.
    if (band.light) {
        max_nits_.push_back(rounded_figure(band.light->max_nits, 10));
        mean_nits_.push_back(rounded_figure(band.light->mean_nits, 10));
        above_share_.push_back(
            significant_figure(band.samples == 0 ? 0.0 : static_cast<double>(band.light->above) / static_cast<double>(band.samples)));
    }
}

nlohmann::ordered_json BandSeries::json() const {
    using Json = nlohmann::ordered_json;
    // With no frames the default stands in: a YC waveform in rows with zero lines and samples,
    // beside empty arrays.
    const BandStatistics band = first_.value_or(BandStatistics{});
    Json json;
    Json& components = json["components"] = Json::array();
    for (const std::string_view name : component_names(band.family)) components.push_back(name);
    json["layout"] = family_name(band.family);
    json["orientation"] = orientation_name(band.vertical);
    json["first_line"] = band.first_line;
    json["line_count"] = band.line_count;
    json["samples"] = band.samples;
    json["levels"] = level_mapping_name(levels_);
    const ComponentWindows legal = legal_windows(levels_);
    const bool rgb = band.family == ScopeFamily::RgbWaveform;
    Json& windows = json["legal"] = Json::array();
    for (size_t c = 0; c < 3; ++c) {
        // All three RGB components share a window; otherwise the first takes luma's and the other
        // two chroma's.
        const LevelWindow window = rgb ? legal.rgb : c == 0 ? legal.luma : legal.chroma;
        windows.push_back({window.low, window.high});
    }
    json["frame"] = frame_;
    json["time"] = time_;
    json["timecode"] = timecode_;
    json["min"] = minimum_;
    json["mean"] = mean_;
    json["max"] = maximum_;
    json["outside_legal"] = outside_legal_;
    // No light figures at all gives null instead of an object of empty arrays, so a reader can
    // test for it directly.
    if (max_nits_.empty()) {
        json["light"] = nullptr;
    } else {
        json["light"] = {{"above_nits", above_nits_},
                         {"max_nits", max_nits_},
                         {"mean_nits", mean_nits_},
                         {"above_share", above_share_}};
    }
    return json;
}

}  // namespace vistrace
