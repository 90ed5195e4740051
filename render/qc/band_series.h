#pragma once
// The band's figures of every frame of a run, kept compactly for the graphs
// of the HTML report: one array per figure (the frames, their times and
// timecodes; min, mean, max and share outside legal of each component; the
// light figures of PQ and HLG), as the run measures them for --stats.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "render/media/frame_facts.h"
#include "render/qc/band_statistics.h"

namespace vistrace {

class BandSeries {
public:
    // `above_nits` is the level the light figures' share counts above.
    BandSeries(LevelMapping levels, double above_nits) : levels_(levels), above_nits_(above_nits) {}
    // Frames come in the material's order.
    void add(const BandStatistics& band, const FrameFacts& facts);
    size_t frames() const { return frame_.size(); }
    // {"components":["Y","Cb","Cr"],"layout":..,"orientation":..,"first_line":..,"line_count":..,"samples":..,
    //  "levels":"nominal","legal":[[low,high] per component],"frame":[..],"time":[..],"timecode":[..],
    //  "min":[[..] per component],"mean":[..],"max":[..],"outside_legal":[..],
    //  "light":null or {"above_nits":..,"max_nits":[..],"mean_nits":[..],"above_share":[..]}}
    // Means are rounded to hundredths of a level, nits to tenths, shares to six significant digits and
    // times to microseconds: what the graphs show, at a fraction of the size.
    nlohmann::ordered_json json() const;

private:
    template <typename Figure>
    using PerComponent = std::array<std::vector<Figure>, 3>;

    LevelMapping levels_;
    double above_nits_;
    std::optional<BandStatistics> first_;  // the band's description
    std::vector<int64_t> frame_;
    std::vector<double> time_;
    std::vector<std::string> timecode_;
    PerComponent<int32_t> minimum_, maximum_;
    PerComponent<double> mean_, outside_legal_;
    std::vector<double> max_nits_, mean_nits_, above_share_;  // PQ and HLG only
};

}  // namespace vistrace
