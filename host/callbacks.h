#pragma once
// The three callbacks the filter table names, and the same work on an
// instance of the caller's own. The host reaches the first three only
// through the table; each is defined where its work belongs: the lifecycle
// in host/, the processing and the scratch it needs in the frame driver.

#include <cstdint>

#include "host/host_records.h"
#include "host/plugin_instance.h"

namespace vistrace {

// Allocate and release the module's scratch; both return 1. They keep C++
// linkage: a C symbol on_exit would clash with the C library's on_exit.
int32_t on_init(FilterInstance* instance);
int32_t on_exit(FilterInstance* instance);

// on_init, on_exit and process_frame on the given instance instead of the
// module's one: the native build can hold several (several hosts, or frames
// traced side by side), each used by one call at a time.
int32_t init_instance(PluginInstance& plugin);
int32_t exit_instance(PluginInstance& plugin);
int32_t process_frame_on(PluginInstance& plugin, FilterInstance* instance, FrameRequest* request);

// Bytes of scratch the processing of frames up to columns x rows needs; 0
// when no block can serve such frames.
int64_t scratch_bytes(int32_t columns, int32_t rows);

}  // namespace vistrace

extern "C" {
// Leaves the frame alone while the host saves; otherwise marks the measured
// lines on the picture (position display) or draws the monitor on the temp
// image and exchanges it with the edit image. Returns 1 on every path.
int32_t process_frame(vistrace::FilterInstance* instance, vistrace::FrameRequest* request);
}
