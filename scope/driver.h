#pragma once
// The processing callback: the spine of every frame.

#include <cstdint>

#include "host/host_records.h"
#include "scope/scope_settings.h"

// Decodes the host's seven trackbar and nine checkbox values (table order)
// for a frame of width x height pixels, at least one of each.
ScopeSettings decode_scope_settings(const int32_t* track_values, const int32_t* check_values, int32_t width,
                                    int32_t height);

extern "C" {
// Leaves the frame alone while the host saves; otherwise marks the measured
// lines on the picture (position display) or draws the monitor on the temp
// image and exchanges it with the edit image. Returns 1 on every path.
int32_t process_frame(FilterInstance* instance, FrameRequest* request);
}
