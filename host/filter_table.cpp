#include "host/filter_table.h"

#include "vistrace_version.h"

#include "host/filter_settings.h"
#include "host/callbacks.h"

namespace vistrace {

namespace {

// Texts are Shift-JIS bytes, as the host reads them; every byte is escaped
// so no source or compiler encoding can change them.
const char FILTER_NAME[] = "\x76\x61\x64\x69";  // "vadi", waveform display
const char FILTER_INFORMATION[] = "vadi: waveform monitor and vectorscope (vistrace) " VISTRACE_VERSION;

const char* track_labels[TRACK_COUNT] = {
    "\x58",  // X
    "\x59",  // Y
    "\x95\x9d",  // width
    "\x91\x4f\x8c\xe3",  // before and after
    "\x95\x5c\x8e\xa6",  // display
    "\x96\xda\x88\xc0\x31",  // guide 1
    "\x96\xda\x88\xc0\x32",  // guide 2
};
const char* check_labels[CHECK_COUNT] = {
    "\x90\x46\x83\x78\x83\x4e\x83\x67\x83\x8b\x95\x5c\x8e\xa6",  // colour vector display
    "\x52\x47\x42\x95\x5c\x8e\xa6",  // RGB display
    "\x8f\x63\x95\xfb\x8c\xfc\x95\x5c\x8e\xa6",  // vertical display
    "\x88\xca\x92\x75\x95\x5c\x8e\xa6",  // position display
    "\x59\x43\x62\x43\x72\x82\xf0\x38\x62\x69\x74\x90\xb8\x93\x78\x82\xc9\x8a\xdb\x82\xdf\x82\xe9",  // round YCbCr to 8-bit precision
    "\x95\xe2\x8f\x95\x90\xfc\x82\xf0\x43\x43\x49\x52\x36\x30\x31\x97\x70\x82\xc9\x82\xb7\x82\xe9",  // auxiliary lines for CCIR 601
    "\x93\x5f\x82\xcc\x8a\xd4\x82\xf0\x90\xfc\x82\xc5\x82\xc2\x82\xc8\x82\xaa\x82\xc8\x82\xa2",  // do not join the points with lines
    "\x42\x57\x94\xbd\x93\x5d\x95\x5c\x8e\xa6",  // black and white inverted
    "\x96\xda\x88\xc0\x90\xfc\x95\x5c\x8e\xa6",  // guide line display
};

// The host may write to the table and its arrays, so they are plain statics.
int32_t track_defaults[TRACK_COUNT] = {100, 100, 1, 0, 0, 100, 200};
int32_t track_minimums[TRACK_COUNT] = {0, 0, 1, 0, 0, 0, 0};
int32_t track_maximums[TRACK_COUNT] = {855, 575, 856, MAX_SPAN, 3, 4095, 4095};
int32_t check_defaults[CHECK_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

FilterTable filter_table = {
    .flags = FILTER_FLAGS,
    .unused1 = {},
    .name = FILTER_NAME,
    .track_count = TRACK_COUNT,
    .track_labels = track_labels,
    .track_defaults = track_defaults,
    .track_minimums = track_minimums,
    .track_maximums = track_maximums,
    .check_count = CHECK_COUNT,
    .check_labels = check_labels,
    .check_defaults = check_defaults,
    .process = process_frame,
    .init = on_init,
    .exit = on_exit,
    .unused15 = {},
    .track_values = nullptr,
    .check_values = nullptr,
    .unused19 = {},
    .information = FILTER_INFORMATION,
    .unused22 = {},
    .services = nullptr,
    .unused25 = {},
};

}  // namespace

}  // namespace vistrace

extern "C" vistrace::FilterTable* GetFilterTable(void) { return &vistrace::filter_table; }
