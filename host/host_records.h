#pragma once
// The records that pass between the host video editor and the plug-in, laid
// out word for word as the host reads them. Nothing outside host/ and the
// frame driver knows these types.
//
// In the 32-bit DLL every field sits at the host's byte offset (asserted
// below). The native build uses the same declarations with native pointers;
// only our own emulated host talks to it.

#include <cstddef>
#include <cstdint>

#include "canvas/yc_image.h"

namespace vistrace {

extern "C" {

struct FilterTable;
using FilterInstance = FilterTable;  // the host hands the table's twin to every callback
struct FrameRequest;

using ProcessCallback = int32_t (*)(FilterInstance* instance, FrameRequest* request);
using LifecycleCallback = int32_t (*)(FilterInstance* instance);

// Host services, plain C functions. Only four slots are used.
using QuerySavingService = int32_t (*)(FrameRequest* request);
using SetCacheSizeService = int32_t (*)(FilterInstance* instance, int32_t width, int32_t height, int32_t frames,
                                        int32_t flags);
using GetCachedFrameService = YcPixel* (*)(FilterInstance* instance, void* edit_handle, int32_t frame);
using ConvertRowToRgbService = int32_t (*)(RgbPixel* destination, const YcPixel* source, int32_t count);

// 35 words. The static table leaves words 17, 18 and 24 zero; in the
// FilterInstance the host fills them.
struct FilterTable {
    int32_t flags;                  // word 0
    int32_t unused1[2];             // words 1-2
    const char* name;               // word 3
    int32_t track_count;            // word 4
    const char** track_labels;      // word 5
    int32_t* track_defaults;        // word 6
    int32_t* track_minimums;        // word 7
    int32_t* track_maximums;        // word 8
    int32_t check_count;            // word 9
    const char** check_labels;      // word 10
    int32_t* check_defaults;        // word 11
    ProcessCallback process;        // word 12
    LifecycleCallback init;         // word 13
    LifecycleCallback exit;         // word 14
    int32_t unused15[2];            // words 15-16
    int32_t* track_values;          // word 17, host-filled: current trackbar values
    int32_t* check_values;          // word 18, host-filled: current checkbox values, 1 = ticked
    int32_t unused19[2];            // words 19-20
    const char* information;        // word 21
    int32_t unused22[2];            // words 22-23
    struct HostServices* services;  // word 24, host-filled
    int32_t unused25[10];           // words 25-34
};

struct FrameRequest {
    int32_t flags;         // 0x00, not read
    YcPixel* edit_image;   // 0x04 the current frame
    YcPixel* temp_image;   // 0x08 the host's spare buffer of the same geometry: the canvas
    int32_t width;         // 0x0c
    int32_t height;        // 0x10
    int32_t stride;        // 0x14 pixels per row, the host's maximum width
    int32_t max_height;    // 0x18
    int32_t frame;         // 0x1c current frame number
    int32_t unused[7];     // 0x20-0x38
    void* edit_handle;     // 0x3c opaque, passed back to the host
};

// The host's service table; unused slots are kept as opaque words.
struct HostServices {
    void* unused0[5];                          // slots 0-4
    QuerySavingService query_saving;           // slot 5
    void* unused6[25];                         // slots 6-30
    ConvertRowToRgbService convert_row_to_rgb; // slot 31
    void* unused32[12];                        // slots 32-43
    SetCacheSizeService set_cache_size;        // slot 44
    GetCachedFrameService get_cached_frame;    // slot 45
};

}  // extern "C"

#if UINTPTR_MAX == 0xFFFFFFFFu
// The 32-bit build is the one the host loads: pin every offset it reads.
#define VISTRACE_CHECK_OFFSET(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "." #field " must sit at " #offset)
VISTRACE_CHECK_OFFSET(FilterTable, flags, 0x00);
VISTRACE_CHECK_OFFSET(FilterTable, name, 0x0c);
VISTRACE_CHECK_OFFSET(FilterTable, track_count, 0x10);
VISTRACE_CHECK_OFFSET(FilterTable, track_labels, 0x14);
VISTRACE_CHECK_OFFSET(FilterTable, track_defaults, 0x18);
VISTRACE_CHECK_OFFSET(FilterTable, track_minimums, 0x1c);
VISTRACE_CHECK_OFFSET(FilterTable, track_maximums, 0x20);
VISTRACE_CHECK_OFFSET(FilterTable, check_count, 0x24);
VISTRACE_CHECK_OFFSET(FilterTable, check_labels, 0x28);
VISTRACE_CHECK_OFFSET(FilterTable, check_defaults, 0x2c);
VISTRACE_CHECK_OFFSET(FilterTable, process, 0x30);
VISTRACE_CHECK_OFFSET(FilterTable, init, 0x34);
VISTRACE_CHECK_OFFSET(FilterTable, exit, 0x38);
VISTRACE_CHECK_OFFSET(FilterTable, track_values, 0x44);
VISTRACE_CHECK_OFFSET(FilterTable, check_values, 0x48);
VISTRACE_CHECK_OFFSET(FilterTable, information, 0x54);
VISTRACE_CHECK_OFFSET(FilterTable, services, 0x60);
static_assert(sizeof(FilterTable) == 140, "FilterTable is 35 words");
VISTRACE_CHECK_OFFSET(FrameRequest, edit_image, 0x04);
VISTRACE_CHECK_OFFSET(FrameRequest, temp_image, 0x08);
VISTRACE_CHECK_OFFSET(FrameRequest, width, 0x0c);
VISTRACE_CHECK_OFFSET(FrameRequest, height, 0x10);
VISTRACE_CHECK_OFFSET(FrameRequest, stride, 0x14);
VISTRACE_CHECK_OFFSET(FrameRequest, max_height, 0x18);
VISTRACE_CHECK_OFFSET(FrameRequest, frame, 0x1c);
VISTRACE_CHECK_OFFSET(FrameRequest, edit_handle, 0x3c);
VISTRACE_CHECK_OFFSET(HostServices, query_saving, 0x14);
VISTRACE_CHECK_OFFSET(HostServices, convert_row_to_rgb, 0x7c);
VISTRACE_CHECK_OFFSET(HostServices, set_cache_size, 0xb0);
VISTRACE_CHECK_OFFSET(HostServices, get_cached_frame, 0xb4);
#undef VISTRACE_CHECK_OFFSET
#endif

}  // namespace vistrace
