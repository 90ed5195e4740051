#pragma once
// The levels a QC report counts samples against, on the host's scales.
//
// Legal: the CCIR 601 levels (luma 16..235, colour difference 16..240 in
// 8-bit codes) where the input's level mapping puts them on the host:
//   nominal levels:  Y 0..4096, Cb and Cr -2048..2048 (black..white and the full swing)
//   code levels:     Y 256..3760, Cb and Cr -1792..1792 (8-bit code x 16, the plug-in's CCIR 601 lines)
// R, G and B are the host's conversion of those pictures; legal is black..white,
// which is 0..255 before the conversion clips under nominal levels, and the
// plug-in's RGB CCIR 601 lines 16..235 under code levels.
// Nominal: the host format's own range, Y 0..4096 and Cb, Cr -2048..2048;
// for R, G, B the 0..255 of the conversion, so what lies outside is what the
// conversion clips (colours outside the RGB gamut).

#include <cstdint>

#include "render/conversion/yc_encoding.h"

namespace vistrace {

// Both ends belong to the window.
struct LevelWindow {
    int32_t low, high;
    bool contains(int32_t level) const { return level >= low && level <= high; }
};

struct ComponentWindows {
    LevelWindow luma, chroma, rgb;
};

ComponentWindows legal_windows(LevelMapping levels);
ComponentWindows nominal_windows();

// "nominal" or "codes", as the command line names them.
const char* level_mapping_name(LevelMapping levels);

}  // namespace vistrace
