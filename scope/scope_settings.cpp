#include "scope/scope_settings.h"

int32_t decode_channel_mask(int32_t track_channels) {
    switch (track_channels) {
        case 0: return 7;
        case 1: return 1;
        case 2: return 2;
        case 3: return 4;
        default: return track_channels & 7;
    }
}

LineSelection select_lines(int32_t track_start, int32_t track_width, int32_t extent) {
    int32_t first = track_start < extent ? track_start : extent - 1;
    if (first < 0) first = 0;
    const int32_t room = extent - first;
    int32_t count = track_width <= room ? track_width : room;
    if (count < 1) count = 1;
    return LineSelection{first, count};
}
