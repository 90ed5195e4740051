// vistrace-dll-frames: the frame runner of vistrace-bench-frames for the
// real plug-in: a Windows program that loads vistrace.auf by file name and
// runs its process_frame over every frame of a raw yuv444p file, so the
// side-by-side script can time the DLL under Wine on the same frames.
//
//   vistrace-dll-frames PLUGIN.auf INPUT [--width N] [--height N] [--layout NAME]
//                       [--full-band] [--no-join] [--channels N] [--read-only]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/frames_runner.h"
#include "bench/scenario.h"
#include "tests/dll/plugin_library.h"

namespace {

// The performance counter's time. Wine counts a thread's CPU time in 10 ms
// ticks, too coarse for calls of a few milliseconds, so the calls are timed
// by the clock; the side-by-side script takes the least of several runs.
double counter_seconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int usage(const char* message) {
    std::fprintf(stderr,
                 "vistrace-dll-frames: %s\n"
                 "usage: vistrace-dll-frames PLUGIN.auf INPUT [--width N] [--height N] [--layout NAME]\n"
                 "       [--full-band] [--no-join] [--channels N] [--read-only]\n",
                 message);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage("a plug-in and an input are required");
    int32_t width = 1920, height = 1080;
    bool read_only = false;
    BenchScenario scenario;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        const bool has_value = i + 1 < argc;
        if (option == "--full-band") {
            scenario.full_band = true;
        } else if (option == "--no-join") {
            scenario.join = false;
        } else if (option == "--read-only") {
            read_only = true;
        } else if (option == "--width" && has_value) {
            width = std::atoi(argv[++i]);
        } else if (option == "--height" && has_value) {
            height = std::atoi(argv[++i]);
        } else if (option == "--channels" && has_value) {
            scenario.track_channels = std::atoi(argv[++i]);
        } else if (option == "--layout" && has_value) {
            if (!layout_from_name(argv[++i], scenario.layout)) return usage("unknown layout");
        } else {
            return usage(("unknown option " + option).c_str());
        }
    }
    if (width < 1 || width > 8192 || height < 1 || height > 8192) return usage("size outside 1..8192");

    GetFilterTableFunction get_filter_table = load_get_filter_table(argv[1]);
    if (get_filter_table == nullptr) return 1;
    std::FILE* file = std::fopen(argv[2], "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "vistrace-dll-frames: cannot read %s\n", argv[2]);
        return 1;
    }
    const FramesRun run =
        run_yuv444_frames(get_filter_table(), file, width, height, scenario, read_only, counter_seconds);
    std::fclose(file);
    std::printf("frames %d process_frame_seconds %.6f\n", run.frames, run.process_seconds);
    return run.frames > 0 ? 0 : 1;
}
