/*
 * Builds the windows by sending the end codes of 8-bit limited range through the luma and chroma
 * lines of the chosen level mapping, so the legal limits follow that mapping instead of being
 * listed twice.
 */
#include "render/qc/legal_levels.h"

#include <cmath>

namespace vistrace {

namespace {

// The host level of an 8-bit limited-range code under `levels`.
int32_t host_level(double code, const LevelLine& line) {
    // Rounds instead of truncating: 219 codes at 4096/219 each can come out a hair under 4096,
    // which would lose a level.
    return static_cast<int32_t>(std::lround((code - line.offset) * line.gain));
}

}  // namespace

ComponentWindows legal_windows(LevelMapping levels) {
    const YcEncoding eight_bit{
        .bit_depth = 8, .range = ColourRange::Limited, .levels = levels};
    const LevelLine luma = luma_line(eight_bit);
    const LevelLine chroma = chroma_line(eight_bit);
    const LevelWindow rgb = levels == LevelMapping::Codes ? LevelWindow{16, 235} : LevelWindow{0, 255};
    return ComponentWindows{.luma = {host_level(16, luma), host_level(235, luma)},
                            .chroma = {host_level(16, chroma), host_level(240, chroma)},
                            .rgb = rgb};
}

ComponentWindows nominal_windows() {
    return ComponentWindows{.luma = {0, 4096}, .chroma = {-2048, 2048}, .rgb = {0, 255}};
}

const char* level_mapping_name(LevelMapping levels) { return levels == LevelMapping::Codes ? "codes" : "nominal"; }

}  // namespace vistrace
