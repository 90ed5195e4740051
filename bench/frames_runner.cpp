/*
 * Drives one emulated host through a stream: settings are applied once after init, then frames are
 * read, converted and processed until a read falls short. Only the process call lies between the
 * two clock readings.
 */
#include "bench/frames_runner.h"

#include <vector>

#include "bench/yuv444_frames.h"
#include "emuhost/emulated_host.h"

FramesRun run_yuv444_frames(FilterTable* table, std::FILE* file, int32_t width, int32_t height,
                            const BenchScenario& scenario, bool read_only, double (*cpu_seconds)()) {
    EmulatedHost host(table);
    host.init();
    apply_scenario(host, scenario, width, height);
    HostFrame edit = HostFrame::with_margin(width, height);
    HostFrame temp = HostFrame::with_margin(width, height);
    std::vector<uint8_t> planes;
    FramesRun run{0, 0};
    while (read_yuv444_frame(file, planes, edit)) {
        if (!read_only) {
            const double start = cpu_seconds();
            host.process(run.frames, edit, temp);
            run.process_seconds += cpu_seconds() - start;
        }
        // Counted in read-only runs too; before this step it is the zero-based frame number given
        // to process.
        ++run.frames;
    }
    host.exit();
    return run;
}
