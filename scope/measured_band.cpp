/*
 * Tells what one call measures: band_request hands back the raw trackbar values, while
 * measured_band goes through decode_scope_settings and so gets the band as decoded for the frame.
 */
#include "scope/measured_band.h"

#include <algorithm>

#include "host/filter_settings.h"
#include "scope/scope_settings.h"

namespace vistrace {

BandRequest band_request(const int32_t* track, const int32_t* check) {
    const bool vertical = is_on(check[CHECK_VERTICAL]);
    // Only the start depends on the direction; TRACK_WIDTH gives the line count for rows and
    // columns alike.
    const int32_t start = vertical ? TRACK_X : TRACK_Y;
    return BandRequest{vertical, start, track[start], track[TRACK_WIDTH]};
}

MeasuredBand measured_band(const int32_t* track, const int32_t* check, int32_t width, int32_t height) {
    const ScopeSettings settings = decode_scope_settings(track, check, width, height);
    return MeasuredBand{settings.vertical(), settings.first_line, settings.line_count};
}

int32_t traced_span(int32_t track_span) { return std::clamp(track_span, 0, MAX_SPAN); }

}  // namespace vistrace
