#pragma once
// A fixed set of frames and settings run through the plug-in's filter table,
// so the linked core and the loaded DLL can be compared byte for byte.

#include <cstdio>

#include "host/host_records.h"

using namespace vistrace;

// Checks the table, runs every scenario and writes each result frame's
// picture's hash to `output`, one line per frame. Returns 0 when the table reads back as expected;
// otherwise prints what differs to stderr and returns 1.
int run_scenarios(FilterTable* table, std::FILE* output);
