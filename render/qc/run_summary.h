#pragma once
// The figures of a whole run, for the table that --summary prints at its end:
// per component the lowest and highest value, the share of samples outside
// the legal levels over all frames and the count outside the nominal range,
// and the frames whose measured band lay most outside the legal levels.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/conversion/light_metadata.h"
#include "render/qc/band_statistics.h"

namespace vistrace {

class RunSummary {
public:
    // Frames listed as the worst, at most.
    static constexpr size_t WORST_FRAMES = 5;

    explicit RunSummary(LevelMapping levels) : levels_(levels) {}
    // Bands with light figures are summed up with their level `above_nits`
    // and compared with the stream's content light level, where it has one.
    void set_light(double above_nits, std::optional<ContentLightLevel> metadata) {
        above_nits_ = above_nits;
        metadata_ = metadata;
    }
    void add(const BandStatistics& band);
    // The table, lines ending in '\n'.
    std::string table() const;

private:
    struct Worst {
        int32_t frame;
        std::array<double, 3> shares;
        double highest() const;
    };

    LevelMapping levels_;
    std::optional<BandStatistics> first_;
    int64_t frames_ = 0;
    int64_t samples_ = 0;  // per component
    std::array<ComponentFigures, 3> totals_{};
    std::vector<Worst> worst_;  // highest share first, ties in frame order

    // Light over the run: the largest pixel and frame mean, as MaxCLL and MaxFALL.
    std::string light_table() const;
    double above_nits_ = 1000.0;
    std::optional<ContentLightLevel> metadata_;
    int64_t light_frames_ = 0, light_samples_ = 0, above_ = 0;
    double max_cll_ = 0.0, max_fall_ = 0.0;
    int32_t max_cll_frame_ = 0, max_fall_frame_ = 0;
    std::optional<int64_t> outside_bt709_, outside_p3_;
};

}  // namespace vistrace
