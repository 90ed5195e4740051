#pragma once
// The filter's trackbars and checkboxes as long options. Defaults, ranges and
// labels are read from the plug-in's own filter table when the options are
// made, so the command line and the plug-in cannot disagree.

#include <CLI/CLI.hpp>

#include <array>
#include <cstdint>
#include <string_view>

#include "emuhost/emulated_host.h"
#include "host/filter_settings.h"
#include "host/host_records.h"

namespace vistrace {

// A setting's option name (without "--"), the English reading of its label
// and what it does.
struct SettingName {
    std::string_view option;
    std::string_view reading;
    std::string_view meaning;
};
extern const std::array<SettingName, TRACK_COUNT> TRACK_NAMES;
extern const std::array<SettingName, CHECK_COUNT> CHECK_NAMES;

// The values chosen on the command line, in table order.
struct SettingValues {
    std::array<int32_t, TRACK_COUNT> tracks{};
    std::array<bool, CHECK_COUNT> checks{};  // ticked; the host is handed 1 or 0
};

// Adds --x, --y, ... --guides to `app`. `values` starts at the table's
// defaults and receives what the command line sets; a trackbar value outside
// the table's range is refused with a message naming the range.
void add_setting_options(CLI::App& app, const FilterTable& table, SettingValues& values);

void apply_settings(const SettingValues& values, EmulatedHost& host);

}  // namespace vistrace
