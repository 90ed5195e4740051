/*
 * Collects one record per frame through add() and turns them into a verdict in report(). Levels
 * and shares are judged as each frame arrives; black and frozen pictures are only marked then,
 * since their limit concerns the length of a run, known once the frames are in. Frames have to be
 * added in rising order of number, because spans are built from neighbouring records. The text
 * functions at the end put a report into words for people.
 */
#include "render/qc/qc_run.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace vistrace {

// These names are also the keys of the JSON report, so changing one changes the format for whoever
// reads it.
std::string_view qc_check_name(QcCheck check) {
    switch (check) {
    case QcCheck::Luma:
        return "luma";
    case QcCheck::Red:
        return "red";
    case QcCheck::Green:
        return "green";
    case QcCheck::Blue:
        return "blue";
    case QcCheck::SubBlack:
        return "sub_black";
    case QcCheck::SuperWhite:
        return "super_white";
    case QcCheck::Black:
        return "black";
    case QcCheck::Frozen:
        break;
    }
    return "frozen";
}

// The entries for black and frozen are never set by add(), so a frame inside an overlong run can
// still pass here.
bool FrameQc::passes() const { return std::none_of(fails.begin(), fails.end(), [](bool f) { return f; }); }

namespace {

size_t index_of(QcCheck check) { return static_cast<size_t>(check); }

// A frame with no measured samples gets a share of 0, where dividing would give NaN.
double share(int64_t count, int64_t samples) {
    return samples == 0 ? 0.0 : static_cast<double>(count) / static_cast<double>(samples);
}

// The figure a check ranks frames by: the share outside, for the per-frame checks.
double frame_value(const FrameQc& frame, QcCheck check) {
    switch (check) {
    case QcCheck::Luma:
    case QcCheck::Red:
    case QcCheck::Green:
    case QcCheck::Blue:
        return frame.outside_share[index_of(check)];
    case QcCheck::SubBlack:
        return frame.sub_black_share;
    case QcCheck::SuperWhite:
        return frame.super_white_share;
    case QcCheck::Black:
    case QcCheck::Frozen:
        break;
    }
    // Runs are ranked by their length in report(), not by a figure of one frame.
    return 0.0;
}

}  // namespace

void QcRun::add(const FrameFacts& facts, const FrameLevels& levels) {
    FrameQc qc;
    qc.at = FrameMoment{facts.number, facts.seconds, facts.timecode};
    for (size_t c = 0; c < LEVEL_COMPONENTS; ++c) {
        const ComponentExcursion& component = levels.components[c];
        // Both sides of the window count together: 150 samples below and 60 above out of 10000
        // give 0.021, which fails a limit of 0.01.
        qc.outside_share[c] = share(component.below + component.above, levels.samples);
        qc.lowest[c] = component.lowest;
        qc.highest[c] = component.highest;
        // The component index serves as the check's index too, as the enum starts with Y, R, G, B.
        // A share equal to the limit passes.
        qc.fails[c] = qc.outside_share[c] > limits_.max_outside_share;
    }
    qc.sub_black_share = share(levels.sub_black, levels.samples);
    qc.super_white_share = share(levels.super_white, levels.samples);
    qc.black_share = share(levels.black, levels.samples);
    qc.difference = levels.difference;
    // Reaching the share is enough: at 0.98, a picture with 98 of 100 samples near black is black.
    qc.black = qc.black_share >= limits_.black_share;
    // With no difference to go by, the frame does not count as frozen.
    qc.frozen = levels.difference && *levels.difference <= limits_.frozen_difference;
    // Without a limit the check cannot fail; with a limit of 0 a single sample fails it.
    qc.fails[index_of(QcCheck::SubBlack)] =
        limits_.sub_black_max_share && qc.sub_black_share > *limits_.sub_black_max_share;
    qc.fails[index_of(QcCheck::SuperWhite)] =
        limits_.super_white_max_share && qc.super_white_share > *limits_.super_white_max_share;
    frames_.push_back(std::move(qc));
}

QcReport QcRun::report(QcStream stream, QcSettings settings, std::string tool) const {
    QcReport report;
    report.tool = std::move(tool);
    report.stream = std::move(stream);
    // The frame count and duration come from the frames added and replace whatever the caller put
    // there.
    report.stream.frames = frames();
    report.stream.duration_seconds = static_cast<double>(frames()) * frame_seconds_;
    report.settings = std::move(settings);
    report.limits = limits_;
    report.frames = frames_;

    // Spans of consecutive frames (by number) for which `in` holds.
    const auto spans_where = [&](const std::function<bool(size_t)>& in) {
        std::vector<FrameSpan> spans;
        for (size_t i = 0; i < frames_.size(); ++i) {
            if (!in(i)) continue;
            // A span goes on only if the frame before was in it and the numbers follow on. Failing
            // frames 10, 11 and 13 give two spans, 10-11 and 13, even when no record for 12 lies
            // between them. Testing i first keeps the look back within the list.
            const bool continues = !spans.empty() && spans.back().last.frame + 1 == frames_[i].at.frame &&
                                   i > 0 && in(i - 1);
            if (continues) {
                spans.back().last = frames_[i].at;
                ++spans.back().frames;
            } else {
                // The length in seconds is filled in below. The failing mark is right for
                // per-frame checks; the black and frozen runs get theirs from the limit later.
                spans.push_back(FrameSpan{frames_[i].at, frames_[i].at, 1, 0, true});
            }
        }
        for (FrameSpan& span : spans) span.seconds = static_cast<double>(span.frames) * frame_seconds_;
        return spans;
    };

    // One flag per stored frame, by position in the list and not by frame number, gathered over
    // all checks.
    std::vector<bool> failing(frames_.size(), false);
    for (const QcCheck check : QC_CHECKS) {
        CheckOutcome outcome;
        outcome.check = check;
        if (check == QcCheck::Black || check == QcCheck::Frozen) {
            const bool black = check == QcCheck::Black;
            const std::optional<double> limit = black ? limits_.black_max_seconds : limits_.frozen_max_seconds;
            outcome.judged = limit.has_value();
            outcome.spans = spans_where([&](size_t i) { return black ? frames_[i].black : frames_[i].frozen; });
            for (FrameSpan& run : outcome.spans) {
                // At 25 frames per second and a limit of 5 seconds, 125 frames pass and 126, at
                // 5.04 seconds, fail. With no limit no run fails.
                run.fails = limit && run.seconds > *limit;
                // The strict comparison keeps the earliest of several runs of equal length.
                if (!outcome.worst || run.seconds > outcome.worst_value) {
                    outcome.worst = run.first;
                    outcome.worst_value = run.seconds;
                }
            }
            // Spans come in the order of the frames, so this position only moves forward and one
            // pass marks them all. The frames of a run lie next to each other in the list.
            size_t i = 0;
            for (const FrameSpan& run : outcome.spans) {
                while (frames_[i].at.frame != run.first.frame) ++i;
                for (int64_t k = 0; k < run.frames; ++k, ++i) failing[i] = failing[i] || run.fails;
            }
            outcome.passed = std::none_of(outcome.spans.begin(), outcome.spans.end(),
                                          [](const FrameSpan& run) { return run.fails; });
        } else {
            const size_t c = index_of(check);
            outcome.judged = check == QcCheck::SubBlack     ? limits_.sub_black_max_share.has_value()
                             : check == QcCheck::SuperWhite ? limits_.super_white_max_share.has_value()
                                                            : true;
            outcome.spans = spans_where([&](size_t i) { return frames_[i].fails[c]; });
            // Each span here consists of failing frames, so having none is what passing means.
            outcome.passed = outcome.spans.empty();
            for (size_t i = 0; i < frames_.size(); ++i) {
                failing[i] = failing[i] || frames_[i].fails[c];
                const double value = frame_value(frames_[i], check);
                // A worst frame is named even when the check passes: a top share of 0.004 under a
                // limit of 0.01 is still reported. If no sample was outside there is none, and
                // ties go to the earlier frame.
                if (value > 0.0 && (!outcome.worst || value > outcome.worst_value)) {
                    outcome.worst = frames_[i].at;
                    outcome.worst_value = value;
                }
            }
        }
        report.passed = report.passed && outcome.passed;
        report.checks.push_back(std::move(outcome));
    }
    // Has to follow the loop, when every check has set its flags. Failures of different checks
    // join: red in 10-12 and blue in 13-15 give one span, 10-15.
    report.failing = spans_where([&](size_t i) { return failing[i]; });
    return report;
}

std::string frame_span_text(const FrameSpan& span) {
    if (span.frames == 1) return std::to_string(span.first.frame) + " (" + span.first.timecode + ")";
    return std::to_string(span.first.frame) + "-" + std::to_string(span.last.frame) + " (" + span.first.timecode +
           "-" + span.last.timecode + ")";
}

namespace {

std::string number_text(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string verdict_text(const QcReport& report) {
    std::string text = std::string("QC ") + (report.passed ? "passed" : "failed") + " (limits " + report.limits.name +
                       ", " + std::to_string(report.stream.frames) + " frames)\n";
    for (const CheckOutcome& outcome : report.checks) {
        // Checks without a limit count as passed and are left out too.
        if (outcome.passed) continue;
        const bool runs = outcome.check == QcCheck::Black || outcome.check == QcCheck::Frozen;
        text += "  " + std::string(qc_check_name(outcome.check)) + ": failed, " + (runs ? "runs" : "frames");
        size_t listed = 0;
        constexpr size_t MOST = 10;
        for (const FrameSpan& span : outcome.spans) {
            // Black and frozen outcomes list the allowed runs as well; skipping them here keeps
            // them from using up the places.
            if (!span.fails) continue;
            // The test sees the count before it is raised, so ten spans are written and an
            // eleventh becomes the dots. After it the count is 1 for the first span, which gets a
            // space, not a comma.
            if (listed++ == MOST) {
                text += " ...";
                break;
            }
            text += (listed == 1 ? " " : ", ") + frame_span_text(span);
            if (runs) text += " " + number_text(span.seconds, "%.2f") + " s";
        }
        // Runs have had their lengths printed one by one, so only the other checks name a worst
        // frame.
        if (outcome.worst && !runs) {
            text += "; worst frame " + std::to_string(outcome.worst->frame) + " with " +
                    number_text(100.0 * outcome.worst_value, "%.3g") + "% outside";
        }
        text += "\n";
    }
    return text;
}

}  // namespace vistrace
