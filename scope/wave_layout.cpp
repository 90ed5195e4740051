#include "scope/wave_layout.h"

#include "canvas/pens.h"
#include "scope/waveform_scale.h"

namespace {

constexpr std::array<int32_t, 3> YC_PENS = {PEN_WHITE, PEN_BLUE, PEN_RED};
constexpr std::array<int32_t, 3> YC_INVERTED_PENS = {PEN_BLACK, PEN_BLUE, PEN_RED};
constexpr std::array<int32_t, 3> RGB_PENS = {PEN_RED, PEN_GREEN, PEN_BLUE};

constexpr WaveLayout YC_COLUMNS = {
    true, false, level_full(false), 2047, 3072, {2884, 256, 3760}, {0, 2048, 2048}, YC_PENS, YC_INVERTED_PENS};
constexpr WaveLayout YC_ROWS = {
    false, false, level_full(false), 2048, 3072, {2884, 256, 3760}, {0, 2048, 2049}, YC_PENS, YC_INVERTED_PENS};
constexpr WaveLayout RGB_COLUMNS = {
    true, true, level_full(true), 128, 192, {16, 180.25, 235}, {0, 0, 0}, RGB_PENS, RGB_PENS};
constexpr WaveLayout RGB_ROWS = {
    false, true, level_full(true), 128, 192, {16, 180.25, 235}, {0, 0, 0}, RGB_PENS, RGB_PENS};

}  // namespace

const WaveLayout& wave_layout(const ScopeSettings& settings) {
    const bool rgb = settings.family() == ScopeFamily::RgbWaveform;
    if (settings.vertical()) return rgb ? RGB_COLUMNS : YC_COLUMNS;
    return rgb ? RGB_ROWS : YC_ROWS;
}
