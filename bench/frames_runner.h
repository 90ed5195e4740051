#pragma once
// The loop both frame runners share: every frame of a raw yuv444p file
// through process_frame of a filter table, the linked core's or a loaded DLL's.

#include <cstdint>
#include <cstdio>

#include "bench/scenario.h"
#include "host/host_records.h"

struct FramesRun {
    int32_t frames;
    double process_seconds;  // CPU time spent inside process_frame
};

// With read_only the frames are read and converted but not processed: the
// cost to take off a whole run's time. cpu_seconds is the clock to read.
FramesRun run_yuv444_frames(FilterTable* table, std::FILE* file, int32_t width, int32_t height,
                            const BenchScenario& scenario, bool read_only, double (*cpu_seconds)());
