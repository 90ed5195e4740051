/*
 * Turns levels of light into labelled marks and draws them in a margin added to the YC waveform.
 * run_light_scale checks the host's display settings and the picture's colour, then gives the
 * marks, or nothing when the run has no scale. Each mark goes from nits to signal, to code value,
 * to the host's Y, and compose_light_scale maps that Y to a row or column. LightScaleOutput holds
 * the finished marks and reads the host's settings again for each frame, so the layout follows
 * them while the marks stay fixed.
 */
#include "render/compose/light_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas/pens.h"
#include "host/filter_settings.h"
#include "render/compose/glyphs.h"
#include "render/conversion/light_transfer.h"
#include "render/base/fit_frame.h"
#include "scope/scope_settings.h"
#include "scope/waveform_scale.h"

namespace vistrace {

namespace {

// Must stay in ascending order: light_scale_marks stops at the first value above the transfer's
// peak, and label placement compares each mark only with darker ones already placed.
constexpr double MARK_NITS[] = {0.1, 1.0, 10.0, 100.0, HDR_REFERENCE_WHITE_NITS, 1000.0, 4000.0, 10000.0};

constexpr int32_t TICK = 6;  // pixels of a mark's tick, at scale 1
constexpr int32_t GAP = 3;   // between tick and label, and around the labels
constexpr YcPixel TICK_PEN = {2047, 0, 0};  // the graticule's grey

// Labels grow with the monitor, in whole pixels: twice from 1080 lines up.
int32_t text_scale(int32_t extent) { return std::max(1, extent / 540); }

// %g drops trailing zeros, so 0.1 gives "0.1" and 10000.0 gives "10000"; from a million up it
// would switch to exponent form.
std::string nits_label(double nits) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", nits);
    return text;
}

// Even, so an H.264 output keeps its 4:2:0 geometry.
int32_t even(int32_t pixels) { return (pixels + 1) / 2 * 2; }

}  // namespace

double light_level(ColourTransfer transfer, const YcEncoding& encoding, double nits) {
    const double signal = grey_signal(transfer, nits);
    // Scales 8-bit levels to the depth: at 10 bits k is 4, so 16 and 219 become 64 and 876. A
    // signal of 0.5 is then code 502 in limited range and 511.5 in full range. The code is not
    // rounded, so a mark may lie between two codes.
    const double k = static_cast<double>(int64_t{1} << encoding.bit_depth) / 256.0;
    const double code = encoding.range == ColourRange::Full ? signal * (256.0 * k - 1.0) : 16.0 * k + 219.0 * k * signal;
    const LevelLine line = luma_line(encoding);
    return (code - line.offset) * line.gain;
}

// Gives an empty list for a transfer that is not HDR, so callers need no check of their own first.
std::vector<LightMark> light_scale_marks(ColourTransfer transfer, const YcEncoding& encoding, bool percent) {
    std::vector<LightMark> marks;
    if (!is_hdr(transfer)) return marks;
    for (const double nits : MARK_NITS) {
        if (nits > transfer_peak_nits(transfer)) break;
        const double signal = grey_signal(transfer, nits);
        char label[16];
        std::snprintf(label, sizeof label, "%.0f%%", 100.0 * signal);
        // The exact comparison of doubles holds because the table entry is the same constant, not
        // a computed value.
        marks.push_back(LightMark{nits, light_level(transfer, encoding, nits), percent ? label : nits_label(nits),
                                  nits == HDR_REFERENCE_WHITE_NITS});
    }
    return marks;
}

bool light_scale_applies(LightScaleChoice choice, const ColourUse& colour) {
    return choice != LightScaleChoice::Off && is_hdr(colour.transfer) && hands_over_codes(colour);
}

// An empty optional means that the run has no scale. The three checks are the ones
// LightScaleOutput::write tests for each frame, and Auto is labelled in nits just as Nits is.
std::optional<std::vector<LightMark>> run_light_scale(LightScaleChoice choice, const StreamTraits& traits,
                                                      const EmulatedHost& host) {
    const bool yc_waveform = !is_on(host.check(CHECK_VECTORSCOPE)) && !is_on(host.check(CHECK_RGB)) &&
                             !is_on(host.check(CHECK_POSITION));
    if (!yc_waveform || !light_scale_applies(choice, traits.colour)) return std::nullopt;
    return light_scale_marks(traits.colour.transfer, traits.encoding, choice == LightScaleChoice::Percent);
}

// Both tracks get the same value, so the two guides coincide. The tracks are overwritten in every
// case; guides_check_given protects only the check that shows them.
void guide_on_reference_white(EmulatedHost& host, const StreamTraits& traits, bool guides_check_given) {
    const auto white = static_cast<int32_t>(
        std::lround(light_level(traits.colour.transfer, traits.encoding, HDR_REFERENCE_WHITE_NITS)));
    host.set_track(TRACK_GUIDE1, std::clamp(white, 0, 4095));
    host.set_track(TRACK_GUIDE2, std::clamp(white, 0, 4095));
    if (!guides_check_given) host.set_check(CHECK_GUIDES, 1);
}

void compose_light_scale(const HostFrame& monitor, const std::vector<LightMark>& marks, bool vertical, bool invert,
                         HostFrame& composed) {
    const int32_t width = monitor.width(), height = monitor.height();
    // The length of the axis that levels run along; text size, waveform scale and tick positions
    // all follow from it.
    const int32_t extent = vertical ? width : height;
    const int32_t scale = text_scale(extent);
    int32_t widest = 0;
    for (const LightMark& mark : marks) widest = std::max(widest, text_width(mark.label, scale));
    const int32_t line_height = (GLYPH_HEIGHT + GAP) * scale;
    // Beside: tick, gap, the widest label; below: tick, gap, two rows of labels.
    const int32_t margin = even(vertical ? (TICK + GAP) * scale + 2 * line_height : (TICK + 2 * GAP) * scale + widest);
    fit_frame(composed, vertical ? width : width + margin, vertical ? height + margin : height);
    const YcPixel clear = invert ? YcPixel{4095, 0, 0} : YcPixel{0, 0, 0};
    const YcPixel text_pen = invert ? pen_from_index(PEN_BLACK) : YcPixel{3000, 0, 0};
    for (int32_t y = 0; y < composed.height(); ++y) {
        for (int32_t x = 0; x < composed.width(); ++x) {
            composed.at(x, y) = x < width && y < height ? monitor.at(x, y) : clear;
        }
    }
    const float wave = wave_scale(extent, false);
    // Labels are placed from the darkest mark on; one that would touch the last placed is left out (its tick stays).
    int32_t placed_end[2] = {-1000000, -1000000};
    for (const LightMark& mark : marks) {
        // Columns count in the direction levels rise, but rows count downward, so there the level
        // is taken from full to put brighter marks higher.
        const double multiplier = vertical ? mark.level : level_full(false) - mark.level;
        // A level beyond the waveform's range gets its tick on the edge pixel, which also keeps
        // the writes below inside the frame.
        const int32_t at = std::clamp(level_position(wave, multiplier), 0, extent - 1);
        const YcPixel pen = mark.reference_white ? pen_from_index(PEN_YELLOW) : text_pen;
        for (int32_t t = 0; t < TICK * scale; ++t) {
            if (vertical) {
                composed.at(at, height + t) = mark.reference_white ? pen : TICK_PEN;
            } else {
                composed.at(width + t, at) = mark.reference_white ? pen : TICK_PEN;
            }
        }
        const int32_t label_width = text_width(mark.label, scale);
        if (vertical) {
            // Centred under the tick, within the margin; on the second row when the first is taken there.
            const int32_t left = std::clamp(at - label_width / 2, 0, std::max(0, width - label_width));
            for (int32_t row = 0; row < 2; ++row) {
                // At scale 2 the gap is 6, so after a label ending at 100 the next may start at
                // 107 or later. A label that fits neither row is dropped.
                if (left <= placed_end[row] + GAP * scale) continue;
                draw_text(composed, left, height + (TICK + GAP) * scale + row * line_height, mark.label, scale, pen);
                placed_end[row] = left + label_width;
                break;
            }
        } else {
            // Centred on the tick, rising upward: the label's bottom must stay clear of the last one's top.
            const int32_t text_height = GLYPH_HEIGHT * scale;
            const int32_t top = std::clamp(at - text_height / 2, 0, std::max(0, height - text_height));
            // Positions fall as marks get brighter, so the very low starting value would reject
            // the first label without the explicit test. At scale 2, a label above one whose top
            // is at 500 must end by 494.
            if (placed_end[0] != -1000000 && top + text_height + GAP * scale > placed_end[0]) continue;
            draw_text(composed, width + (TICK + GAP) * scale, top, mark.label, scale, pen);
            placed_end[0] = top;
        }
    }
}

// Other layouts go on untouched, without the margin, so frame size can change if the host's checks
// change between frames. composed_ is reused, which is sound because composing sets the size and
// fills every pixel again.
Status LightScaleOutput::write(int32_t number, const HostFrame& monitor) {
    if (is_on(host_.check(CHECK_VECTORSCOPE)) || is_on(host_.check(CHECK_RGB)) || is_on(host_.check(CHECK_POSITION))) {
        return output_.write(number, monitor);
    }
    compose_light_scale(monitor, marks_, is_on(host_.check(CHECK_VERTICAL)), is_on(host_.check(CHECK_INVERT)),
                        composed_);
    return output_.write_taking(number, composed_);
}

}  // namespace vistrace
