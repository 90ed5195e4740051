#pragma once
// Load and unload callbacks, and the one heap block the plug-in owns.

#include <cstdint>

#include "canvas/rgb_image.h"
#include "host/host_records.h"

// Scratch rows for the RGB waveform: every row of one frame converted by the
// host. Allocated by on_init for the host's usual 856 x 576 frame, grown once
// when a larger frame first arrives, released by on_exit.
struct RgbRowBuffer {
    uint8_t* bytes = nullptr;  // null before on_init, after on_exit, or when allocation failed
    int32_t row_bytes = 0;     // bytes from one row start to the next
    int32_t rows = 0;
    int32_t columns = 0;       // RgbPixels that fit in one row
    bool active = false;       // between on_init and on_exit
    bool failed = false;       // an allocation failed: no retry before the next on_init

    RgbPixel* row(int32_t r) const {
        return reinterpret_cast<RgbPixel*>(bytes + static_cast<intptr_t>(r) * row_bytes);
    }
    // The rows of a width x height frame as the waveform reads them.
    RgbImage view(int32_t width, int32_t height) const {
        return RgbImage{reinterpret_cast<RgbPixel*>(bytes), width, height, row_bytes / 3};
    }
};

inline constexpr int32_t RGB_ROW_BUFFER_ROWS = 576;
inline constexpr int32_t RGB_ROW_BUFFER_COLUMNS = 856;
inline constexpr int32_t RGB_ROW_BUFFER_ROW_BYTES = RGB_ROW_BUFFER_COLUMNS * 3;  // 2568

// Returns the buffer with room for width x height pixels, growing it if it
// is smaller; null when there is no buffer (outside on_init..on_exit, or the
// allocation failed). Only the first larger frame allocates, and a failed
// allocation is not retried per frame.
const RgbRowBuffer* rgb_row_buffer_for(int32_t width, int32_t height);

// The host reaches both only through the filter table. They keep C++
// linkage: a C symbol on_exit would clash with the C library's on_exit.
int32_t on_init(FilterInstance* instance);
int32_t on_exit(FilterInstance* instance);
