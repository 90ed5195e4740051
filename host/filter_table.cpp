#include "host/filter_table.h"

#include "vistrace_version.h"

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

#include "host/callbacks.h"
#include "host/settings_table.h"

namespace vistrace {

namespace {

// Texts are Shift-JIS bytes, as the host reads them; every byte is escaped
// so no source or compiler encoding can change them.
const char FILTER_NAME[] = "\x76\x61\x64\x69";  // "vadi", waveform display
const char FILTER_INFORMATION[] = "vadi: waveform monitor and vectorscope (vistrace) " VISTRACE_VERSION;

template <typename Records, typename Field>
constexpr auto column(const Records& records, Field field) {
    std::array<std::remove_cvref_t<decltype(records[0].*field)>, std::tuple_size_v<Records>> values{};
    for (size_t i = 0; i < values.size(); ++i) values[i] = records[i].*field;
    return values;
}

// The host may write to the table and its arrays, so they are plain statics,
// filled from the settings table when the module is built.
constinit std::array<const char*, TRACK_COUNT> track_labels = column(TRACK_SETTINGS, &TrackSetting::label);
constinit std::array<const char*, CHECK_COUNT> check_labels = column(CHECK_SETTINGS, &CheckSetting::label);
constinit std::array<int32_t, TRACK_COUNT> track_defaults = column(TRACK_SETTINGS, &TrackSetting::default_value);
constinit std::array<int32_t, TRACK_COUNT> track_minimums = column(TRACK_SETTINGS, &TrackSetting::minimum);
constinit std::array<int32_t, TRACK_COUNT> track_maximums = column(TRACK_SETTINGS, &TrackSetting::maximum);
constinit std::array<int32_t, CHECK_COUNT> check_defaults = column(CHECK_SETTINGS, &CheckSetting::default_value);

constinit FilterTable filter_table = {
    .flags = FILTER_FLAGS,
    .unused1 = {},
    .name = FILTER_NAME,
    .track_count = TRACK_COUNT,
    .track_labels = track_labels.data(),
    .track_defaults = track_defaults.data(),
    .track_minimums = track_minimums.data(),
    .track_maximums = track_maximums.data(),
    .check_count = CHECK_COUNT,
    .check_labels = check_labels.data(),
    .check_defaults = check_defaults.data(),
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
