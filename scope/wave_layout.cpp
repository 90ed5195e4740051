/*
 * Holds the four waveform layouts as compile-time constants and picks one by the settings' family
 * and direction; a family other than RgbWaveform gets a YC layout. Marks and samples both pass
 * through the chosen record's multiplier, so these numbers decide where they land. The constants
 * last as long as the program, so the returned reference stays valid.
 */
#include "scope/wave_layout.h"

#include "canvas/pens.h"
#include "scope/waveform_scale.h"

namespace vistrace {

namespace {

// Cb and Cr are signed, so the offset puts a zero sample at level 2048, one step above this
// half-scale line. The 75% CCIR level is 256 + 0.75 * (3760 - 256) = 2884.
constexpr WaveLayout YC_COLUMNS = {.vertical = true,
                                   .rgb = false,
                                   .level_full = level_full(false),
                                   .half_scale = 2047,
                                   .three_quarter = 3072,
                                   .ccir601 = {2884, 256, 3760},
                                   .channel_offset = {0, 2048, 2048},
                                   .pens = YC_PENS,
                                   .inverted_pens = YC_INVERTED_PENS};
// Zero Cb gets multiplier 4096 - 2048 = 2048, the same as the half-scale line; zero Cr gets 2047.
constexpr WaveLayout YC_ROWS = {.vertical = false,
                                .rgb = false,
                                .level_full = level_full(false),
                                .half_scale = 2048,
                                .three_quarter = 3072,
                                .ccir601 = {2884, 256, 3760},
                                .channel_offset = {0, 2048, 2049},
                                .pens = YC_PENS,
                                .inverted_pens = YC_INVERTED_PENS};
// Unsigned bytes are levels already, hence no offsets; 16 + 0.75 * (235 - 16) = 180.25 needs a
// fractional level.
constexpr WaveLayout RGB_COLUMNS = {.vertical = true,
                                    .rgb = true,
                                    .level_full = level_full(true),
                                    .half_scale = 128,
                                    .three_quarter = 192,
                                    .ccir601 = {16, 180.25, 235},
                                    .channel_offset = {0, 0, 0},
                                    .pens = RGB_PENS,
                                    .inverted_pens = RGB_PENS};
constexpr WaveLayout RGB_ROWS = {.vertical = false,
                                 .rgb = true,
                                 .level_full = level_full(true),
                                 .half_scale = 128,
                                 .three_quarter = 192,
                                 .ccir601 = {16, 180.25, 235},
                                 .channel_offset = {0, 0, 0},
                                 .pens = RGB_PENS,
                                 .inverted_pens = RGB_PENS};

}  // namespace

const WaveLayout& wave_layout(const ScopeSettings& settings) {
    const bool rgb = settings.family() == ScopeFamily::RgbWaveform;
    if (settings.vertical()) return rgb ? RGB_COLUMNS : YC_COLUMNS;
    return rgb ? RGB_ROWS : YC_ROWS;
}

}  // namespace vistrace
