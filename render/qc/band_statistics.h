#pragma once
// Figures of the measured band: the samples of the lines the plug-in selects
// in the current frame (every pixel along each selected row, or column in the
// vertical layouts), per component of the layout. The selection comes from
// the plug-in's own settings decoding, so the figures and the monitor always
// cover the same lines.
//
// Components are Y, Cb, Cr (YC waveform and vectorscope) in host levels, or
// R, G, B (RGB waveform) as the bytes of the host's row conversion, which is
// what the plug-in's RGB waveform sees.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "emuhost/host_frame.h"
#include "render/qc/band_light.h"
#include "render/qc/legal_levels.h"
#include "scope/scope_settings.h"

namespace vistrace {

struct ComponentFigures {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int64_t sum = 0;
    int64_t outside_legal = 0;
    int64_t outside_nominal = 0;
};

struct BandStatistics {
    int32_t frame = 0;
    ScopeFamily family = ScopeFamily::YcWaveform;
    bool vertical = false;
    int32_t first_line = 0;
    int32_t line_count = 0;
    int64_t samples = 0;  // per component
    std::array<ComponentFigures, 3> components{};
    std::optional<BandLight> light;  // PQ and HLG pictures only

    double mean(size_t component) const;
    double outside_legal_share(size_t component) const;
};

// "Y", "Cb", "Cr" or "R", "G", "B".
std::array<std::string_view, 3> component_names(ScopeFamily family);
// "yc-waveform", "rgb-waveform" or "vectorscope".
std::string_view family_name(ScopeFamily family);
// "rows" or "columns".
std::string_view orientation_name(bool vertical);

// Measures frame `number`, its `picture` as it reaches the plug-in, under
// `settings` decoded for the picture's size.
BandStatistics measure_band(int32_t number, const HostFrame& picture, const ScopeSettings& settings,
                            LevelMapping levels);

}  // namespace vistrace
