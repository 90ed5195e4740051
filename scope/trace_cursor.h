#pragma once
// Where the traces plotted their last sample, kept for the whole time the
// module is loaded. Every line starts with a lone point that does not read
// it, so nothing left from an earlier line, frame or call ever shows.

#include <cstdint>

struct TraceCursor {
    int32_t vector_col;    // vectorscope: canvas column of the last sample
    int32_t vector_row;    // vectorscope: canvas row of the last sample
    int32_t level_pos[3];  // waveform: level-axis position of each channel's last sample
};

// The module-wide cursor; zero at load and never reset.
extern TraceCursor trace_cursor;
