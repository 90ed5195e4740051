#pragma once
// Light and gamut figures of the measured band of PQ and HLG pictures: the
// largest and the mean light level, in nits, as MaxCLL and MaxFALL define
// them (the largest of R, G and B of a pixel in linear light) but over the
// band's pixels; the share brighter than a given level; and, for BT.2020
// values, the share of pixels outside the BT.709 and the P3 gamut.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "emuhost/host_frame.h"
#include "render/conversion/yc_encoding.h"
#include "render/media/stream_traits.h"
#include "scope/scope_settings.h"

namespace vistrace {

// What the host values of the frames the plug-in sees stand for.
struct LightReading {
    ColourMatrix matrix = ColourMatrix::Bt2020;
    ColourTransfer transfer = ColourTransfer::Pq;  // Bt709: HDR converted into the host's SDR BT.601
    ColourPrimaries primaries = ColourPrimaries::Bt2020;
    YcEncoding encoding;      // how the input's codes reached the host
    double above_nits = 1000.0;  // the level whose exceedance is counted
};

struct BandLight {
    double max_nits = 0.0;
    double mean_nits = 0.0;
    int64_t above = 0;  // pixels brighter than LightReading::above_nits
    std::optional<int64_t> outside_bt709, outside_p3;  // BT.2020 values only
};

// Turns host pixels into linear light: per-transfer tables of the signal.
class LightMeter {
public:
    explicit LightMeter(const LightReading& reading);
    const LightReading& reading() const { return reading_; }
    // R, G and B of `pixel` in nits, in the values' primaries.
    std::array<double, 3> nits(const YcPixel& pixel) const;
    BandLight measure(const HostFrame& picture, const ScopeSettings& settings) const;

private:
    double linear(double signal) const;

    LightReading reading_;
    float luma_gain_, luma_offset_, chroma_gain_, chroma_offset_;  // host value -> normalised
    double kr_, kb_;
    std::vector<float> table_;  // linear light of signals from TABLE_LOW in steps of 1 / TABLE_STEPS
    std::array<std::array<double, 3>, 3> to_bt709_{}, to_p3_{};
};

// The meter of a run over `traits`: PQ and HLG only, measuring what the
// plug-in is handed (the codes, or the picture converted into the host's SDR).
std::optional<LightMeter> light_meter_for(const StreamTraits& traits, double above_nits);

}  // namespace vistrace
