#pragma once
// Built-in test pictures, made directly in the host's YC format with the
// host's BT.601 weights, so they carry no rounding from any 8-bit step.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "emuhost/host_frame.h"
#include "render/conversion/yc_encoding.h"

namespace vistrace {

enum class TestPattern {
    Bars75,       // seven vertical bars, white yellow cyan green magenta red blue, at 75%
    Bars100,      // the same at 100%
    LumaRamp,     // Y 0 at the left edge rising to 4096 at the right, no colour
    ChromaSweep,  // Y 2048; Cb -2048 to 2048 from left to right, Cr 2048 to -2048 from top to bottom
    Bt2111Pq,     // BT.2111 bars (bt2111_bars.h), 10-bit codes tagged BT.2020 PQ
    Bt2111Hlg,    // the same tagged BT.2020 HLG
};

// The names used on the command line, in the order of the enumeration.
inline constexpr std::string_view TEST_PATTERN_NAMES[] = {"bars75",       "bars100",   "ramp",
                                                          "chroma-sweep", "bt2111-pq", "bt2111-hlg"};

// The transfer of the patterns made as tagged codes rather than in the host's levels.
std::optional<ColourTransfer> coded_pattern_transfer(TestPattern pattern);
std::optional<TestPattern> test_pattern_named(std::string_view name);

// The host levels of a bar colour: r, g and b are 0 or 1, scaled by `level`.
YcPixel bar_colour(int r, int g, int b, double level);

// Fills the picture of `frame` with a pattern made in the host's levels (not a coded one).
void draw_test_pattern(TestPattern pattern, HostFrame& frame);

}  // namespace vistrace
