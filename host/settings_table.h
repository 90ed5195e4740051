#pragma once
// Every trackbar and checkbox of the filter, described once: the label the
// host shows, the default and the range, and the long option and meaning by
// which the renderer's command line, its viewer and the README know it. The
// filter table's arrays are made from these records.

#include <array>
#include <cstdint>

#include "host/filter_settings.h"

namespace vistrace {

// What a trackbar's value counts in the frame. The host's range is made for
// its usual frame; the renderer takes positions and counts of lines in the
// frame's own pixels instead.
enum class FrameMeasure {
    None,       // not a place in the frame: the host's range holds everywhere
    Column,     // a column, 0 .. width - 1
    Row,        // a row, 0 .. height - 1
    LineCount,  // rows or columns, 1 .. the frame's extent across them
};

struct TrackSetting {
    TrackIndex index;
    const char* label;  // Shift-JIS bytes, as the host shows them
    int32_t default_value;
    int32_t minimum;
    int32_t maximum;
    const char* option;   // the long option, without "--"
    const char* reading;  // the label in English
    const char* meaning;
    FrameMeasure measure;
};

struct CheckSetting {
    CheckIndex index;
    const char* label;  // Shift-JIS bytes
    int32_t default_value;  // 0 off, 1 ticked
    const char* option;
    const char* reading;
    const char* meaning;  // what ticking it does
};

// Labels escape every byte, so no source or compiler encoding can change them.
inline constexpr std::array<TrackSetting, TRACK_COUNT> TRACK_SETTINGS = {{
    {TRACK_X, "\x58", 100, 0, 855, "x", "X", "first selected column, in the column layouts", FrameMeasure::Column},
    {TRACK_Y, "\x59", 100, 0, 575, "y", "Y", "first selected row, in the row layouts", FrameMeasure::Row},
    {TRACK_WIDTH, "\x95\x9d", 1, 1, 856, "width", "width", "number of selected rows or columns",
     FrameMeasure::LineCount},
    {TRACK_SPAN, "\x91\x4f\x8c\xe3", 0, 0, MAX_SPAN, "span", "before and after",
     "number of frames traced before and after the current one", FrameMeasure::None},
    {TRACK_CHANNELS, "\x95\x5c\x8e\xa6", 0, 0, 3, "channels", "display",
     "waveform channels traced: 0 all three, 1 Y (or R), 2 Cb (or G), 3 Cr (or B)", FrameMeasure::None},
    {TRACK_GUIDE1, "\x96\xda\x88\xc0\x31", 100, 0, 4095, "guide1", "guide 1", "first guide level",
     FrameMeasure::None},
    {TRACK_GUIDE2, "\x96\xda\x88\xc0\x32", 200, 0, 4095, "guide2", "guide 2", "second guide level",
     FrameMeasure::None},
}};

inline constexpr std::array<CheckSetting, CHECK_COUNT> CHECK_SETTINGS = {{
    {CHECK_VECTORSCOPE, "\x90\x46\x83\x78\x83\x4e\x83\x67\x83\x8b\x95\x5c\x8e\xa6", 0, "vectorscope",
     "colour vector display", "draw the vectorscope instead of the waveform"},
    {CHECK_RGB, "\x52\x47\x42\x95\x5c\x8e\xa6", 0, "rgb", "RGB display",
     "the waveform shows R, G, B instead of Y, Cb, Cr"},
    {CHECK_VERTICAL, "\x8f\x63\x95\xfb\x8c\xfc\x95\x5c\x8e\xa6", 0, "vertical", "vertical display",
     "measure columns from --x instead of rows from --y"},
    {CHECK_POSITION, "\x88\xca\x92\x75\x95\x5c\x8e\xa6", 0, "position", "position display",
     "highlight the selected lines on the picture instead of drawing the monitor"},
    {CHECK_ROUND8,
     "\x59\x43\x62\x43\x72\x82\xf0\x38\x62\x69\x74\x90\xb8\x93\x78\x82\xc9\x8a\xdb\x82\xdf\x82\xe9", 0, "round8",
     "round YCbCr to 8-bit precision", "the YC waveform drops the low four bits of each component"},
    {CHECK_CCIR601,
     "\x95\xe2\x8f\x95\x90\xfc\x82\xf0\x43\x43\x49\x52\x36\x30\x31\x97\x70\x82\xc9\x82\xb7\x82\xe9", 0, "ccir601",
     "auxiliary lines for CCIR 601", "scale lines and target marks laid out for CCIR 601 levels"},
    {CHECK_NO_JOIN,
     "\x93\x5f\x82\xcc\x8a\xd4\x82\xf0\x90\xfc\x82\xc5\x82\xc2\x82\xc8\x82\xaa\x82\xc8\x82\xa2", 0, "no-join",
     "do not join the points with lines", "plot each sample as a point, without lines between neighbours"},
    {CHECK_INVERT, "\x42\x57\x94\xbd\x93\x5d\x95\x5c\x8e\xa6", 0, "invert", "black and white inverted",
     "white canvas with black traces"},
    {CHECK_GUIDES, "\x96\xda\x88\xc0\x90\xfc\x95\x5c\x8e\xa6", 0, "guides", "guide line display",
     "the waveform shows the two guide levels as lines"},
}};

namespace settings_table_detail {
template <typename Records>
constexpr bool in_index_order(const Records& records) {
    for (size_t i = 0; i < records.size(); ++i) {
        if (static_cast<size_t>(records[i].index) != i) return false;
    }
    return true;
}
}  // namespace settings_table_detail
static_assert(settings_table_detail::in_index_order(TRACK_SETTINGS), "one trackbar record per index, in order");
static_assert(settings_table_detail::in_index_order(CHECK_SETTINGS), "one checkbox record per index, in order");

}  // namespace vistrace
