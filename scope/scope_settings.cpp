/*
 * Turns the host's raw trackbar and checkbox values into the settings of one call.
 * decode_scope_settings copies the raw values first, then derives the rest from those copies, with
 * the other two functions supplying the channel mask and the range of measured lines. No state is
 * kept between calls.
 */
#include "scope/scope_settings.h"

#include <algorithm>

#include "host/filter_settings.h"
#include "scope/measured_band.h"

namespace vistrace {

int32_t decode_channel_mask(int32_t track_channels) {
    switch (track_channels) {
        case 0: return 7;
        case 1: return 1;
        case 2: return 2;
        case 3: return 4;
        // Bits above the low three are dropped: 8 gives 0, no channel, and -1 gives 7.
        default: return track_channels & 7;
    }
}

LineSelection select_lines(int32_t track_start, int32_t track_width, int32_t extent) {
    const int32_t first = std::clamp(track_start, 0, extent - 1);
    return LineSelection{first, std::clamp(track_width, 1, extent - first)};
}

ScopeSettings decode_scope_settings(const int32_t* track, const int32_t* check, int32_t width, int32_t height) {
    ScopeSettings settings{};
    settings.track_x = track[TRACK_X];
    settings.track_y = track[TRACK_Y];
    settings.track_width = track[TRACK_WIDTH];
    settings.track_span = track[TRACK_SPAN];
    settings.track_channels = track[TRACK_CHANNELS];
    settings.track_guide1 = track[TRACK_GUIDE1];
    settings.track_guide2 = track[TRACK_GUIDE2];
    settings.check_vectorscope = check[CHECK_VECTORSCOPE];
    settings.check_rgb = check[CHECK_RGB];
    settings.check_vertical = check[CHECK_VERTICAL];
    settings.check_position = check[CHECK_POSITION];
    settings.check_round8 = check[CHECK_ROUND8];
    settings.check_ccir601 = check[CHECK_CCIR601];
    settings.check_no_join = check[CHECK_NO_JOIN];
    settings.check_invert = check[CHECK_INVERT];
    settings.check_guides = check[CHECK_GUIDES];

    settings.invert = is_on(settings.check_invert);
    settings.no_join = is_on(settings.check_no_join);
    settings.sample_mask = is_on(settings.check_round8) ? 0xFFF0 : 0xFFFF;
    settings.channel_mask = decode_channel_mask(settings.track_channels);
    settings.span = traced_span(settings.track_span);
    // vertical() reads check_vertical, so this must follow its copy above.
    const LineSelection lines = settings.vertical() ? select_lines(settings.track_x, settings.track_width, width)
                                                    : select_lines(settings.track_y, settings.track_width, height);
    settings.first_line = lines.first_line;
    settings.line_count = lines.line_count;
    return settings;
}

}  // namespace vistrace
