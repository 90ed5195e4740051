#pragma once
// Gathers a QC run frame by frame and makes its report: each frame's figures
// judged against the limits, then the failing frames as ranges, the runs of
// black and frozen pictures and the worst frame of each check.

#include <cstdint>
#include <string>
#include <vector>

#include "render/qc/frame_clock.h"
#include "render/qc/picture_levels.h"
#include "render/qc/qc_report.h"

namespace vistrace {

class QcRun {
public:
    QcRun(QcLimits limits, FrameClock clock) : limits_(std::move(limits)), clock_(clock) {}
    // Frames come in the material's order.
    void add(int64_t frame, const FrameLevels& levels);
    int64_t frames() const { return static_cast<int64_t>(frames_.size()); }
    const QcLimits& limits() const { return limits_; }
    QcReport report(QcStream stream, QcSettings settings, std::string tool) const;

private:
    FrameMoment moment(int64_t frame) const;

    QcLimits limits_;
    FrameClock clock_;
    std::vector<FrameQc> frames_;
};

// One line per check that failed, "luma: failed, frames 10-12 (00:00:00:10-00:00:00:12), worst 11 at 3.2%",
// after a first line with the verdict; for the end of a run.
std::string verdict_text(const QcReport& report);

}  // namespace vistrace
