#pragma once
// The plug-in's rules for what one processing call measures, for code
// outside the plug-in (the renderer) that must agree with it exactly: the
// band of lines as the settings ask for it and as the plug-in clamps it into
// a frame, and the frames it traces to each side.

#include <cstdint>

namespace vistrace {

// The band as the host's values ask for it, before any clamp.
struct BandRequest {
    bool vertical;          // columns are measured (from track_x), else rows (from track_y)
    int32_t start_track;    // the trackbar index the first line comes from
    int32_t first_line;     // its value
    int32_t line_count;     // track_width's value
    int32_t extent_of(int32_t width, int32_t height) const { return vertical ? width : height; }
};

// The band the plug-in measures in a width x height frame.
struct MeasuredBand {
    bool vertical;
    int32_t first_line;
    int32_t line_count;  // at least 1
};

// The host's seven trackbar and nine checkbox values (table order).
BandRequest band_request(const int32_t* track_values, const int32_t* check_values);
MeasuredBand measured_band(const int32_t* track_values, const int32_t* check_values, int32_t width, int32_t height);
// The frames traced to each side of the current one for track_span's value:
// within the host's cache, which holds MAX_SPAN to each side.
int32_t traced_span(int32_t track_span);

}  // namespace vistrace
