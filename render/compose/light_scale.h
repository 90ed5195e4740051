#pragma once
// A scale of light beside the YC waveform of PQ and HLG pictures handed over
// as coded values: labelled marks at 0.1, 1, 10, 100, 203 (reference white),
// 1,000, 4,000 and 10,000 nits where the waveform plots grey of that light
// (HLG on its nominal 1,000-nit display, so up to 1,000), drawn in a margin of
// its own next to the monitor, so the plug-in's pixels stay as it drew them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emuhost/emulated_host.h"
#include "render/conversion/colour_choice.h"
#include "render/media/frame_output.h"
#include "render/media/stream_traits.h"

namespace vistrace {

enum class LightScaleChoice {
    Auto,     // nits, for PQ and HLG handed over as coded values
    Off,
    Nits,     // marks labelled in nits
    Percent,  // the same marks labelled with their signal, in percent of the nominal range
};
// The choices' names (--light-scale, job files), in the order of the enum.
inline constexpr std::array<std::string_view, 4> LIGHT_SCALE_NAMES = {"auto", "off", "nits", "percent"};
inline std::optional<LightScaleChoice> light_scale_named(std::string_view name) {
    for (size_t i = 0; i < LIGHT_SCALE_NAMES.size(); ++i) {
        if (LIGHT_SCALE_NAMES[i] == name) return static_cast<LightScaleChoice>(i);
    }
    return std::nullopt;
}

struct LightMark {
    double nits;
    double level;  // the host's Y of grey at this light
    std::string label;
    bool reference_white;
};

// The host's Y of grey at `nits` for a picture of `transfer` whose codes reach
// the host through `encoding` (PQ 203 nits at 10-bit narrow range, nominal
// levels: code 572.6, Y 2378.5).
double light_level(ColourTransfer transfer, const YcEncoding& encoding, double nits);

// The marks the transfer carries, from the darkest.
std::vector<LightMark> light_scale_marks(ColourTransfer transfer, const YcEncoding& encoding, bool percent);

// Whether a run draws the scale: PQ or HLG handed over coded, unless it is off
// (Nits or Percent for a picture that has none is refused by the caller).
bool light_scale_applies(LightScaleChoice choice, const ColourUse& colour);

// The marks of a run over `traits` with the host's settings, or none: the
// YC waveform of PQ and HLG handed over as codes, unless `choice` is Off.
std::optional<std::vector<LightMark>> run_light_scale(LightScaleChoice choice, const StreamTraits& traits,
                                                      const EmulatedHost& host);
// Both guides on the HDR reference white, and the guide display ticked
// unless the user set it: for a run that has the scale and no guides of its own.
void guide_on_reference_white(EmulatedHost& host, const StreamTraits& traits, bool guides_check_given);

// The monitor with the marks in a margin: on its right where levels rise
// upward (measured rows), below it where they rise to the right (measured
// columns). The margin takes the monitor's clear (white under `invert`).
void compose_light_scale(const HostFrame& monitor, const std::vector<LightMark>& marks, bool vertical, bool invert,
                         HostFrame& composed);

// Wraps the real output: each YC waveform written gets the scale, laid out
// for the host's current settings; other layouts pass as they are.
class LightScaleOutput final : public FrameOutput {
public:
    LightScaleOutput(FrameOutput& output, const EmulatedHost& host, std::vector<LightMark> marks)
        : output_(output), host_(host), marks_(std::move(marks)) {}

    const std::string& name() const override { return output_.name(); }
    bool single_frame() const override { return output_.single_frame(); }
    Status write(int32_t number, const HostFrame& monitor) override;
    Status finish() override { return output_.finish(); }

private:
    FrameOutput& output_;
    const EmulatedHost& host_;
    std::vector<LightMark> marks_;
    HostFrame composed_;
};

}  // namespace vistrace
