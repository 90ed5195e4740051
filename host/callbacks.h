#pragma once
// The three callbacks the filter table names. The host reaches them only
// through the table; each is defined where its work belongs: the lifecycle
// in host/, the processing in the frame driver.

#include <cstdint>

#include "host/host_records.h"

namespace vistrace {

// Allocate and release the module's scratch; both return 1. They keep C++
// linkage: a C symbol on_exit would clash with the C library's on_exit.
int32_t on_init(FilterInstance* instance);
int32_t on_exit(FilterInstance* instance);

}  // namespace vistrace

extern "C" {
// Leaves the frame alone while the host saves; otherwise marks the measured
// lines on the picture (position display) or draws the monitor on the temp
// image and exchanges it with the edit image. Returns 1 on every path.
int32_t process_frame(vistrace::FilterInstance* instance, vistrace::FrameRequest* request);
}
