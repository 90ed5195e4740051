// vistrace-bench-frames: runs process_frame over every frame of a raw yuv444p
// file, as the side-by-side script times it against ffmpeg. With --read-only
// it reads and converts the frames without processing them: the cost to take
// off, as ffmpeg's own run into the null muxer is taken off its filters.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <ctime>
#include <string>

#include "bench/frames_runner.h"
#include "bench/scenario.h"
#include "host/filter_table.h"

using namespace vistrace;

namespace {

double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Runs the plug-in over the frames of a raw yuv444p file."};
    std::string input;
    int32_t width = 1920, height = 1080;
    std::string layout_text = "yc_rows";
    bool full_band = false, no_join = false, read_only = false;
    int32_t channels = 0;
    app.add_option("input", input, "raw yuv444p file")->required();
    app.add_option("--width", width, "frame width")->check(CLI::Range(1, 8192))->capture_default_str();
    app.add_option("--height", height, "frame height")->check(CLI::Range(1, 8192))->capture_default_str();
    app.add_option("--layout", layout_text,
                   "yc_rows, yc_columns, rgb_rows, rgb_columns, vector_rows, "
                   "vector_columns, position_rows or position_columns")
        ->capture_default_str();
    app.add_flag("--full-band", full_band, "measure every row (or column)");
    app.add_flag("--no-join", no_join, "plot lone points");
    app.add_option("--channels", channels, "track_channels: 0 all, 1 Y, 2 Cb, 3 Cr")->capture_default_str();
    app.add_flag("--read-only", read_only, "read and convert the frames, do not process them");
    CLI11_PARSE(app, argc, argv);

    BenchScenario scenario;
    if (!layout_from_name(layout_text, scenario.layout)) {
        std::fprintf(stderr, "vistrace-bench-frames: unknown layout %s\n", layout_text.c_str());
        return 2;
    }
    scenario.full_band = full_band;
    scenario.join = !no_join;
    scenario.track_channels = channels;

    std::FILE* file = std::fopen(input.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "vistrace-bench-frames: cannot read %s\n", input.c_str());
        return 1;
    }
    const FramesRun run =
        run_yuv444_frames(GetFilterTable(), file, width, height, scenario, read_only, process_cpu_seconds);
    std::fclose(file);
    std::printf("frames %d process_frame_cpu_seconds %.6f\n", run.frames, run.process_seconds);
    return run.frames > 0 ? 0 : 1;
}
