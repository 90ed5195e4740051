#pragma once
// How a QC verdict is made and reported: what it measures, every pixel of
// the picture or the measured band (the lines the plug-in selects), and which
// frames' figures the report lists (every frame's, only the failing ones', or
// none: the ranges and the worst frames are always there).

#include <array>
#include <string_view>

namespace vistrace {

enum class QcArea { Picture, Band };
inline constexpr std::array<std::string_view, 2> QC_AREA_NAMES = {"picture", "band"};
inline std::string_view qc_area_name(QcArea area) { return QC_AREA_NAMES[static_cast<size_t>(area)]; }

enum class QcFrames { All, Failing, None };
inline constexpr std::array<std::string_view, 3> QC_FRAMES_NAMES = {"all", "failing", "none"};
inline std::string_view qc_frames_name(QcFrames frames) { return QC_FRAMES_NAMES[static_cast<size_t>(frames)]; }

}  // namespace vistrace
