#pragma once
// Indices of the filter's trackbars and checkboxes in the host's value arrays.

#include <cstdint>

namespace vistrace {

enum TrackIndex : int32_t {
    TRACK_X = 0,         // first selected column, column layouts
    TRACK_Y = 1,         // first selected row, row layouts
    TRACK_WIDTH = 2,     // number of selected lines
    TRACK_SPAN = 3,      // frames traced before and after the current one
    TRACK_CHANNELS = 4,  // 0 all, 1..3 one waveform channel
    TRACK_GUIDE1 = 5,
    TRACK_GUIDE2 = 6,
    TRACK_COUNT = 7,
};

enum CheckIndex : int32_t {
    CHECK_VECTORSCOPE = 0,
    CHECK_RGB = 1,
    CHECK_VERTICAL = 2,
    CHECK_POSITION = 3,
    CHECK_ROUND8 = 4,
    CHECK_CCIR601 = 5,
    CHECK_NO_JOIN = 6,
    CHECK_INVERT = 7,
    CHECK_GUIDES = 8,
    CHECK_COUNT = 9,
};

// The frame window reaches at most this many frames to each side; the cache
// the driver asks for holds twice as many.
inline constexpr int32_t MAX_SPAN = 5;

}  // namespace vistrace
