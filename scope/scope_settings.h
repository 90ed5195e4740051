#pragma once
// The settings of one processing call, decoded from the host's trackbar and
// checkbox values, and the rules that pick the layout and the measured lines.

#include <cstdint>

namespace vistrace {

// Only exactly 1 ticks a checkbox; 0, 2 or -1 all count as off.
inline constexpr bool is_on(int32_t check) { return check == 1; }

// The six layouts: which monitor, and whether the measured lines are frame
// columns (vertical) or rows.
enum class ScopeFamily { Vectorscope, RgbWaveform, YcWaveform };

struct ScopeSettings {
    // The sixteen settings as the host gives them.
    int32_t track_x, track_y, track_width, track_span, track_channels, track_guide1, track_guide2;
    int32_t check_vectorscope, check_rgb, check_vertical, check_position, check_round8, check_ccir601,
        check_no_join, check_invert, check_guides;

    // Derived once per call.
    bool invert;           // white canvas, black luma and points
    bool no_join;          // lone points, no lines between samples
    uint16_t sample_mask;  // ANDed into YC waveform samples: 0xFFF0 drops the low four bits
    int32_t channel_mask;  // bit n traces waveform channel n
    int32_t span;          // frames traced to each side, kept within the host's cache
    int32_t first_line;    // first measured row or column
    int32_t line_count;    // measured rows or columns, at least 1

    ScopeFamily family() const {
        if (is_on(check_vectorscope)) return ScopeFamily::Vectorscope;
        return is_on(check_rgb) ? ScopeFamily::RgbWaveform : ScopeFamily::YcWaveform;
    }
    // Columns are measured, traced top to bottom; otherwise rows, left to right.
    bool vertical() const { return is_on(check_vertical); }
};

// track_channels 0 shows all three channels, 1..3 one each; any other value
// is taken as a mask of its low three bits.
int32_t decode_channel_mask(int32_t track_channels);

struct LineSelection {
    int32_t first_line;
    int32_t line_count;
};

// Lines start at track_start and run track_width long, cut at the extent
// (frame width for columns, height for rows). Values a host might hand in
// outside the trackbar ranges are clamped so the lines stay inside the frame.
// extent must be at least 1.
LineSelection select_lines(int32_t track_start, int32_t track_width, int32_t extent);

// Decodes the host's seven trackbar and nine checkbox values (table order)
// for a frame of width x height pixels, at least one of each.
ScopeSettings decode_scope_settings(const int32_t* track_values, const int32_t* check_values, int32_t width,
                                    int32_t height);

}  // namespace vistrace
