#pragma once
// One frame's figures for a QC verdict: where its luma and its R, G and B lie
// against the limits' windows, its samples below black and above white, how
// black it is and how far it moved from the frame before.
//
// The low-pass. R 103 asks that level checks ignore the overshoots that
// filtering leaves at sharp edges (ringing of a single sample or two), and
// that a monitor measure after a low-pass filter; it does not tie the check
// to one filter for every format. We use the separable 3 x 3 binomial
// [1 2 1]/4 in both directions, with the picture's edge samples repeated: the
// shortest symmetric low-pass that passes flat areas and slow ramps exactly
// (so a patch at 110% still reads 110%), takes a lone sample's overshoot down
// to a sixteenth, and an edge's one-sample ring to at most a quarter. Y, Cb
// and Cr are filtered, and R, G, B derived from the filtered values, which
// gives the same as filtering R, G, B, since the matrix is linear.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "emuhost/host_frame.h"
#include "render/conversion/yc_encoding.h"
#include "render/qc/qc_limits.h"

namespace vistrace {

// How the host's values of this run stand for the signal: where black and
// white lie on the luma scale, the colour-difference swing, and the matrix
// the picture the plug-in is handed is in (for R, G and B).
struct SignalScale {
    double black = 0, white = 4096;  // host luma of nominal black and white
    double chroma_swing = 4096;      // host Cb or Cr from one end of the nominal swing to the other
    ColourMatrix matrix = ColourMatrix::Bt601;
};

// The scale of a stream of `encoding` whose pictures reach the plug-in in `matrix`.
SignalScale signal_scale(const YcEncoding& encoding, ColourMatrix matrix);

// The part of the picture measured: columns x0..x1 - 1 of rows y0..y1 - 1.
struct MeasuredArea {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int64_t samples() const { return int64_t{x1 - x0} * (y1 - y0); }
};

enum LevelComponent : size_t { LEVEL_Y, LEVEL_R, LEVEL_G, LEVEL_B, LEVEL_COMPONENTS };

struct ComponentExcursion {
    int64_t below = 0, above = 0;  // samples outside the window
    double lowest = 0, highest = 0;  // percent of nominal black..white
};

struct FrameLevels {
    int64_t samples = 0;
    std::array<ComponentExcursion, LEVEL_COMPONENTS> components{};
    int64_t sub_black = 0, super_white = 0;  // luma below nominal black, above nominal white (unfiltered)
    int64_t black = 0;                       // luma at most the black level (unfiltered)
    std::optional<double> difference;        // mean absolute luma difference from the frame before, of white
};

// Measures one frame at a time; frames can be measured on several threads, each with its own.
class PictureLevels {
public:
    PictureLevels(const SignalScale& scale, const QcLimits& limits) : scale_(scale), limits_(limits) {}
    // Every figure but the difference from the frame before; `area` lies
    // inside `picture`. `luma` is given the area's luma, row by row, for
    // LumaHistory.
    FrameLevels measure(const HostFrame& picture, const MeasuredArea& area, std::vector<int16_t>& luma) const;

private:
    void measure_levels(const HostFrame& picture, const MeasuredArea& area, FrameLevels& levels) const;
    void measure_luma(const HostFrame& picture, const MeasuredArea& area, FrameLevels& levels,
                      std::vector<int16_t>& luma) const;

    SignalScale scale_;
    QcLimits limits_;
};

// The frozen check's figure, frame after frame in order: how far each
// frame's luma moved from the frame before's.
class LumaHistory {
public:
    explicit LumaHistory(const SignalScale& scale) : white_(scale.white - scale.black) {}
    // The mean absolute difference, of white, of `luma` (of `area`, as
    // PictureLevels::measure gives it) from the frame before's; none for a
    // frame that does not follow the one before (`follows` false) or whose
    // area differs. `luma` is kept for the next frame: it takes the buffer
    // of the frame before.
    std::optional<double> next(std::vector<int16_t>& luma, const MeasuredArea& area, bool follows);

private:
    double white_;
    std::vector<int16_t> previous_;
    MeasuredArea previous_area_{};
};

}  // namespace vistrace
