#pragma once
// Gathers a QC run frame by frame and makes its report: each frame's figures
// judged against the limits, then the failing frames as ranges, the runs of
// black and frozen pictures and the worst frame of each check.

#include <cstdint>
#include <string>
#include <vector>

#include "render/media/frame_facts.h"
#include "render/qc/picture_levels.h"
#include "render/qc/qc_report.h"

namespace vistrace {

class QcRun {
public:
    // `frame_seconds` is how long a frame is shown, at the stream's rate.
    QcRun(QcLimits limits, double frame_seconds) : limits_(std::move(limits)), frame_seconds_(frame_seconds) {}
    // Frames come in the material's order, each with its number, time and timecode.
    void add(const FrameFacts& facts, const FrameLevels& levels);
    int64_t frames() const { return static_cast<int64_t>(frames_.size()); }
    const QcLimits& limits() const { return limits_; }
    QcReport report(QcStream stream, QcSettings settings, std::string tool) const;

private:
    QcLimits limits_;
    double frame_seconds_;
    std::vector<FrameQc> frames_;
};

// "10-12 (00:00:00:10-00:00:00:12)", or "10 (00:00:00:10)" for one frame.
std::string frame_span_text(const FrameSpan& span);

// One line per check that failed, "luma: failed, frames 10-12 (00:00:00:10-00:00:00:12), worst 11 at 3.2%",
// after a first line with the verdict; for the end of a run.
std::string verdict_text(const QcReport& report);

}  // namespace vistrace
