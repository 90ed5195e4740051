#pragma once
// The limits a QC verdict judges a picture by, as a named preset or a house
// standard read from a JSON file.
//
// Level windows are stated as R 103 states them, in 8-bit code values of a
// limited-range signal (black 16, white 235); every other depth, range and
// level mapping takes the same proportion of its nominal black..white, so
// 5..246 is 20..984 at 10 bits and -206..4302 on the host's nominal scale.
//
//   r103     Y and R, G, B within 5..246 after the low-pass, at most 1% of the
//            area outside per frame (EBU R 103); sub-black and super-white
//            shares reported, not judged (R 103 judges them through its window)
//   nominal  Y and R, G, B within 16..235 with no low-pass and no tolerance,
//            no sample below black or above white
// Both report black and frozen pictures and fail a run of either that lasts
// longer than 5 seconds.
//
// A file is a JSON object of the same fields as limits_json() writes; it may
// name a preset as "base" (default r103) that gives every field it leaves out.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "render/base/result.h"

namespace vistrace {

// Both ends belong to the window; in 8-bit limited-range code values.
struct CodeWindow {
    double low = 16, high = 235;
};

struct QcLimits {
    std::string name = "r103";  // the preset's name or the file's path
    CodeWindow luma{5, 246};
    CodeWindow rgb{5, 246};
    double max_outside_share = 0.01;  // of the measured area, per frame
    bool low_pass = true;             // measure after the spatial low-pass (picture_levels.h)
    // A black picture: at least `black_share` of its samples at most
    // `black_level` (a fraction of nominal white) above black.
    double black_level = 0.10;
    double black_share = 0.98;
    std::optional<double> black_max_seconds = 5.0;  // none: reported, not judged
    // A frozen picture: the mean absolute difference of its luma from the
    // frame before is at most `frozen_difference` of nominal white.
    double frozen_difference = 0.001;
    std::optional<double> frozen_max_seconds = 5.0;
    // Share of samples below nominal black or above nominal white, per frame.
    std::optional<double> sub_black_max_share;
    std::optional<double> super_white_max_share;
};

QcLimits r103_limits();
QcLimits nominal_limits();

// "r103", "nominal", or the path of a JSON file.
Result<QcLimits> limits_named(const std::string& name);
// Reads a house standard; messages name `source`.
Result<QcLimits> limits_from_json(const std::string& text, const std::string& source);
nlohmann::ordered_json limits_json(const QcLimits& limits);

}  // namespace vistrace
