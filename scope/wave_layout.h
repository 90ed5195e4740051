#pragma once
// The four waveform layouts as data: which component set is shown and which
// way the level axis runs. The graticule and the traces read everything that
// differs between layouts from this record.

#include <array>
#include <cstdint>

#include "canvas/pens.h"
#include "scope/scope_settings.h"

namespace vistrace {

// PenTable index of each channel: Y, Cb, Cr on a black canvas and on a white
// one; R, G, B on either.
inline constexpr std::array<int32_t, 3> YC_PENS = {PEN_WHITE, PEN_BLUE, PEN_RED};
inline constexpr std::array<int32_t, 3> YC_INVERTED_PENS = {PEN_BLACK, PEN_BLUE, PEN_RED};
inline constexpr std::array<int32_t, 3> RGB_PENS = {PEN_RED, PEN_GREEN, PEN_BLUE};

struct WaveLayout {
    // Levels rise to the right along canvas rows and the measured lines are
    // frame columns; otherwise levels rise upward along canvas columns and
    // the measured lines are frame rows.
    bool vertical;
    // 8-bit R, G, B channels instead of 12-bit Y, Cb, Cr.
    bool rgb;
    // Full scale of the level axis: 4096 or 256; the highest code is one below.
    int32_t level_full;
    // Level of the half-scale line; the YC rows layout puts it one step
    // higher than the YC columns layout.
    double half_scale;
    // Level of the plain 75% line.
    double three_quarter;
    // Levels of the three CCIR 601 lines (black, white, and 75% of the way
    // between them), in the order they are written.
    std::array<double, 3> ccir601;
    // Added to each channel's component to give its level. The YC rows
    // layout plots Cr one step above the same Cb value.
    std::array<int32_t, 3> channel_offset;
    // PenTable index of each channel on a black canvas, and on a white one.
    std::array<int32_t, 3> pens;
    std::array<int32_t, 3> inverted_pens;

    // Multiplier handed to level_position for a level: the level itself when
    // levels rise to the right, its distance below full scale when they rise
    // upward.
    double multiplier(double level) const { return vertical ? level : level_full - level; }
};

// The layout of a waveform call (check_rgb and check_vertical).
const WaveLayout& wave_layout(const ScopeSettings& settings);

}  // namespace vistrace
