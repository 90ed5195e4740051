/*
 * Gathers the losses of a run as frames pass and turns them into warnings and a summary line.
 * see() takes each frame's facts and keeps running totals, but stores the facts of the first
 * LISTED losses only, so memory stays bounded however bad the input is. warnings() and
 * summary_line() read that state without changing it.
 */
#include "render/qc/damage_report.h"

#include <cstdio>

namespace vistrace {

namespace {

std::string when(const FrameFacts& facts) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s", facts.seconds);
    return std::string(seconds) + (facts.timecode.empty() ? "" : ", " + facts.timecode);
}

}  // namespace

Status DamageReport::see(const FrameFacts& facts, const HostFrame&) {
    if (!facts.damaged && facts.missing_before == 0) return Done{};
    damaged_ += facts.damaged ? 1 : 0;
    missing_ += facts.missing_before;
    // Counts warning lines, not frames: a gap of five frames adds one, and a damaged frame right
    // after a gap adds two.
    events_ += (facts.damaged ? 1 : 0) + (facts.missing_before != 0 ? 1 : 0);
    if (losses_.size() < LISTED) losses_.push_back(Loss{facts});
    return Done{};
}

std::vector<std::string> DamageReport::warnings(const std::string& input) const {
    std::vector<std::string> lines;
    for (const Loss& loss : losses_) {
        const FrameFacts& f = loss.facts;
        if (f.missing_before == 1) {
            lines.push_back(input + ": frame " + std::to_string(f.number - 1) + " (just before " + when(f) + ") did not decode; it is missing");
        } else if (f.missing_before > 1) {
            // The gap ends just before this frame: number 10 with 3 missing gives frames 7 to 9.
            lines.push_back(input + ": frames " + std::to_string(f.number - f.missing_before) + " to " +
                            std::to_string(f.number - 1) + " (just before " + when(f) + ") did not decode; they are missing");
        }
        if (f.damaged) {
            lines.push_back(input + ": frame " + std::to_string(f.number) + " (" + when(f) +
                            ") is damaged: the decoder concealed what it lost");
        }
    }
    // Each stored loss wrote as many lines as it added to events_, so the difference belongs to
    // losses that were not stored.
    if (events_ > lines.size()) {
        lines.push_back(input + ": " + std::to_string(events_ - lines.size()) + " more damaged or missing stretches");
    }
    return lines;
}

std::string DamageReport::summary_line() const {
    if (!any()) return {};
    return "damage: " + std::to_string(damaged_) + " frame" + (damaged_ == 1 ? "" : "s") + " damaged, " +
           std::to_string(missing_) + " missing\n";
}

}  // namespace vistrace
