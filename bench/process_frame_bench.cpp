// process_frame through the emulated host, per layout, frame size, content
// and settings; and the floor of the default case, clearing the canvas.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/colour_bars.h"
#include "bench/scenario.h"
#include "bench/yuv444_frames.h"
#include "emuhost/emulated_host.h"
#include "host/filter_table.h"

using namespace vistrace;

namespace {

// Frames of a clip that the window reaches: the current frame sits in the middle.
constexpr int32_t CLIP_FRAMES = 2 * MAX_SPAN + 1;
constexpr int32_t CURRENT_FRAME = MAX_SPAN;

struct FrameSize {
    int32_t width;
    int32_t height;
};
constexpr FrameSize SIZES[] = {{720, 576}, {1920, 1080}};

enum class Content { TestSource, Bars };

std::string size_label(FrameSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// The clip of a content at a size, made once; ffmpeg's testsrc2 is read from
// the files the build generated, and is empty when they are missing.
const std::vector<HostFrame>& clip(Content content, FrameSize size) {
    static std::map<std::pair<int, std::string>, std::vector<HostFrame>> clips;
    const auto key = std::make_pair(static_cast<int>(content), size_label(size));
    auto found = clips.find(key);
    if (found != clips.end()) return found->second;
    std::vector<HostFrame> frames;
    if (content == Content::Bars) {
        frames.push_back(colour_bars_75(size.width, size.height));
    } else {
        const std::string path = std::string(VISTRACE_BENCH_DATA_DIR) + "/testsrc2-" + size_label(size) + ".yuv";
        frames = load_yuv444_frames(path, size.width, size.height, CLIP_FRAMES);
        if (frames.size() != CLIP_FRAMES) frames.clear();
    }
    return clips.emplace(key, std::move(frames)).first->second;
}

void process_frame_bench(benchmark::State& state, BenchScenario scenario, Content content, FrameSize size) {
    const std::vector<HostFrame>& frames = clip(content, size);
    if (frames.empty()) {
        state.SkipWithError("no testsrc2 frames: build with ffmpeg installed");
        return;
    }
    // A still clip (the bars) serves its one frame for every frame number.
    auto frame_of = [&frames](int32_t number) -> const HostFrame* {
        if (frames.size() == 1) return &frames[0];
        return number >= 0 && number < static_cast<int32_t>(frames.size()) ? &frames[static_cast<size_t>(number)]
                                                                           : nullptr;
    };
    EmulatedHost host(GetFilterTable());
    host.init();
    apply_scenario(host, scenario, size.width, size.height);
    host.set_frame_source(frame_of);
    HostFrame edit = *frame_of(CURRENT_FRAME);
    HostFrame temp = HostFrame::with_margin(size.width, size.height);
    for (auto _ : state) {
        benchmark::DoNotOptimize(host.process(CURRENT_FRAME, edit, temp));
        benchmark::ClobberMemory();
    }
    host.exit();
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(samples_per_frame(scenario, size.width, size.height)),
                           benchmark::Counter::kIsIterationInvariantRate);
}

// A memset of the canvas's picture bytes: what clearing alone costs.
void clear_only_bench(benchmark::State& state, FrameSize size) {
    const size_t bytes = sizeof(YcPixel) * static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    std::vector<unsigned char> canvas(bytes, 1);
    for (auto _ : state) {
        std::memset(canvas.data(), 0, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    // Pixels cleared, so that every benchmark reports the same counters (the CSV output needs it).
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(size.width) * size.height,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

// The same bytes cleared row by row at the host's stride, as clear_canvas
// must: rows with padding between them are no single block.
void clear_rows_bench(benchmark::State& state, FrameSize size) {
    HostFrame canvas = HostFrame::with_margin(size.width, size.height);
    const size_t row_bytes = sizeof(YcPixel) * static_cast<size_t>(size.width);
    for (auto _ : state) {
        for (int32_t y = 0; y < size.height; ++y) std::memset(&canvas.at(0, y), 0, row_bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(row_bytes) * size.height);
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(size.width) * size.height,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

std::vector<BenchScenario> scenarios_of(BenchLayout layout) {
    const bool position = layout == BenchLayout::PositionColumns || layout == BenchLayout::PositionRows;
    std::vector<BenchScenario> scenarios;
    for (const bool full_band : {false, true}) {
        if (position) {
            scenarios.push_back(BenchScenario{layout, full_band, 0, true, 0});
            continue;
        }
        for (const int32_t span : {0, MAX_SPAN})
            for (const bool join : {true, false}) scenarios.push_back(BenchScenario{layout, full_band, span, join, 0});
    }
    return scenarios;
}

void register_benchmarks() {
    const BenchLayout layouts[] = {BenchLayout::VectorColumns,   BenchLayout::VectorRows,  BenchLayout::RgbColumns,
                                   BenchLayout::RgbRows,         BenchLayout::YcColumns,   BenchLayout::YcRows,
                                   BenchLayout::PositionColumns, BenchLayout::PositionRows};
    for (const FrameSize size : SIZES) {
        benchmark::RegisterBenchmark(("clear_only/" + size_label(size)).c_str(), clear_only_bench, size)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("clear_rows/" + size_label(size)).c_str(), clear_rows_bench, size)
            ->Unit(benchmark::kMicrosecond);
        for (const Content content : {Content::TestSource, Content::Bars}) {
            const std::string content_label = content == Content::Bars ? "bars75" : "testsrc2";
            for (const BenchLayout layout : layouts) {
                for (const BenchScenario& scenario : scenarios_of(layout)) {
                    const std::string name =
                        "process_frame/" + size_label(size) + "/" + content_label + "/" + scenario_label(scenario);
                    benchmark::RegisterBenchmark(name.c_str(), process_frame_bench, scenario, content, size)
                        ->Unit(benchmark::kMicrosecond);
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_benchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
