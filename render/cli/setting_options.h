#pragma once
// The filter's trackbars and checkboxes as long options, made from the
// settings table (host/settings_table.h), as the filter table is, so the
// command line and the plug-in cannot disagree.

#include <CLI/CLI.hpp>

#include "render/session/setting_values.h"

namespace vistrace {

// Adds --x, --y, ... --guides to `app`. `values` starts at the table's
// defaults and receives what the command line sets; a trackbar value outside
// its range is refused with a message naming the range.
void add_setting_options(CLI::App& app, SettingValues& values);

}  // namespace vistrace
