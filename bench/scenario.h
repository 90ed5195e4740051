#pragma once
// What a benchmark asks the plug-in to draw: a layout, which lines, how many
// neighbour frames and whether samples are joined, as host settings.

#include <cstdint>
#include <string>

#include "emuhost/emulated_host.h"

using namespace vistrace;

enum class BenchLayout {
    VectorColumns,
    VectorRows,
    RgbColumns,
    RgbRows,
    YcColumns,
    YcRows,
    PositionColumns,
    PositionRows,
};

struct BenchScenario {
    BenchLayout layout = BenchLayout::YcRows;
    bool full_band = false;      // every row (or column) measured, else the default single line
    int32_t span = 0;            // neighbour frames to each side
    bool join = true;            // lines between successive samples
    int32_t track_channels = 0;  // waveform channels, as the trackbar gives them
};

// "yc_rows", "vector_columns", "position_rows" and so on.
const char* layout_name(BenchLayout layout);
// The layout of a name as layout_name gives it; false when there is none.
bool layout_from_name(const std::string& name, BenchLayout& layout);

// "yc_rows/full/span5/nojoin" style label.
std::string scenario_label(const BenchScenario& scenario);

// Sets the host's trackbars and checkboxes for the scenario on a
// width x height frame; everything else keeps its default.
void apply_scenario(EmulatedHost& host, const BenchScenario& scenario, int32_t width, int32_t height);

// Samples the plug-in traces (or pixels it marks) per processed frame.
int64_t samples_per_frame(const BenchScenario& scenario, int32_t width, int32_t height);
