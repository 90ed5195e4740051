/*
 * Draws the waveform's reference lines by turning levels into canvas positions with the same
 * layout, scale and rounding as the traces. The fixed lines go first, then the 75% or CCIR 601
 * set, then the guides, so a later mark overwrites the luma of an earlier one at the same
 * position.
 */
#include "scope/waveform_graticule.h"

#include <algorithm>

#include "canvas/draw.h"
#include "scope/wave_layout.h"
#include "scope/waveform_scale.h"

namespace vistrace {

namespace {

// One graticule line at `level`, across the whole canvas. Dashed lines take
// their dash from the coordinate along the line.
void draw_mark(const YcImage& canvas, const WaveLayout& layout, float scale, double level, bool dashed) {
    const int32_t extent = layout.vertical ? canvas.width : canvas.height;
    const int32_t length = layout.vertical ? canvas.height : canvas.width;
    // With RGB rows on a canvas 276 high the scale is 1, so level 0 lands on row 266 and level 255
    // on row 11.
    const int32_t p = level_position(scale, layout.multiplier(level));
    if (p < 0 || p >= extent) return;
    for (int32_t i = 0; i < length; ++i) {
        const int16_t luma = dashed ? dash_luma(i) : MARK_LUMA;
        if (layout.vertical) {
            set_luma(canvas, p, i, luma);
        } else {
            set_luma(canvas, i, p, luma);
        }
    }
}

}  // namespace

void draw_wave_graticule(const YcImage& canvas, const ScopeSettings& settings) {
    const WaveLayout& layout = wave_layout(settings);
    const float scale = wave_scale(layout.vertical ? canvas.width : canvas.height, layout.rgb);
    const int32_t top_level = layout.level_full - 1;
    for (double level : {layout.half_scale, 0.0, static_cast<double>(top_level)}) {
        draw_mark(canvas, layout, scale, level, false);
    }
    if (is_on(settings.check_ccir601)) {
        for (double level : layout.ccir601) draw_mark(canvas, layout, scale, level, false);
    } else {
        draw_mark(canvas, layout, scale, layout.three_quarter, false);
    }
    if (is_on(settings.check_guides)) {
        for (int32_t guide : {settings.track_guide1, settings.track_guide2}) {
            // Only the upper end is limited: in an RGB layout a guide of 3000 is drawn at 255,
            // while a negative one keeps its value and may fall outside the canvas.
            draw_mark(canvas, layout, scale, std::min(guide, top_level), true);
        }
    }
}

}  // namespace vistrace
