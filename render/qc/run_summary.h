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

#include "render/qc/band_statistics.h"

namespace vistrace {

class RunSummary {
public:
    // Frames listed as the worst, at most.
    static constexpr size_t WORST_FRAMES = 5;

    explicit RunSummary(LevelMapping levels) : levels_(levels) {}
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
};

}  // namespace vistrace
