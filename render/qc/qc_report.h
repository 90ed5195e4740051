#pragma once
// A QC run's report as data: what was read, how it was measured, against
// which limits, the verdict of the run and of each check, the failing frames
// as ranges, and every frame's figures. One QcReport is built from a run
// (qc_run.h); the writers serialise it (qc_report_json.h for JSON,
// qc_report_html.h for HTML), so every format says the same.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/qc/picture_levels.h"
#include "render/qc/qc_limits.h"

namespace vistrace {

enum class QcCheck { Luma, Red, Green, Blue, SubBlack, SuperWhite, Black, Frozen };
inline constexpr std::array<QcCheck, 8> QC_CHECKS = {QcCheck::Luma,     QcCheck::Red,        QcCheck::Green,
                                                     QcCheck::Blue,     QcCheck::SubBlack,   QcCheck::SuperWhite,
                                                     QcCheck::Black,    QcCheck::Frozen};
// "luma", "red", "green", "blue", "sub_black", "super_white", "black", "frozen".
std::string_view qc_check_name(QcCheck check);

// A frame of the material: its number, its time from the start and its timecode.
struct FrameMoment {
    int64_t frame = 0;
    double seconds = 0;
    std::string timecode;
};

// Consecutive frames: a range of failing frames, or a run of black or frozen pictures.
struct FrameSpan {
    FrameMoment first, last;
    int64_t frames = 0;
    double seconds = 0;  // how long the span lasts on screen
    bool fails = false;  // beyond the limit (a run longer than allowed); always true for failing frames
};

// The stream as it was read.
struct QcStream {
    std::string input;
    int32_t width = 0, height = 0;
    std::string frame_rate;  // "N:D"
    int64_t frames = 0;      // checked
    double duration_seconds = 0;
    int32_t bit_depth = 8;
    std::string matrix, range, transfer, primaries, levels, host_colour;
    // Where each of matrix, range, transfer and primaries came from: "stream", "command_line" or "assumed".
    std::string matrix_source, range_source, transfer_source, primaries_source;
};

// How it was measured.
struct QcSettings {
    std::string area;  // "picture" or "band"
    std::string layout, orientation;
    int32_t first_line = 0, line_count = 0;  // the band, when the area is the band
};

// One frame's figures.
struct FrameQc {
    FrameMoment at;
    std::array<double, LEVEL_COMPONENTS> outside_share{};  // Y, R, G, B outside their window
    std::array<double, LEVEL_COMPONENTS> lowest{}, highest{};  // percent of nominal black..white
    double sub_black_share = 0, super_white_share = 0, black_share = 0;
    std::optional<double> difference;  // from the frame before, of nominal white
    bool black = false, frozen = false;
    std::array<bool, QC_CHECKS.size()> fails{};  // the per-frame checks this frame fails (black and frozen: never)
    bool passes() const;
};

struct CheckOutcome {
    QcCheck check = QcCheck::Luma;
    bool judged = true;  // false: reported, with no limit
    bool passed = true;
    // Levels and shares: the failing frames. Black and frozen: every run, each marked whether it fails.
    std::vector<FrameSpan> spans;
    // The frame most outside (levels, shares) or the first frame of the longest run; none when nothing was found.
    std::optional<FrameMoment> worst;
    double worst_value = 0;  // its share outside, or the run's seconds
};

struct QcReport {
    std::string tool;  // "vistrace-render 1.2.3"
    QcStream stream;
    QcSettings settings;
    QcLimits limits;
    bool passed = true;
    std::vector<FrameSpan> failing;  // frames failing any check: ranges of frames, runs too long
    std::vector<CheckOutcome> checks;  // in QC_CHECKS order
    std::vector<FrameQc> frames;
};

}  // namespace vistrace
