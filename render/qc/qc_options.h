#pragma once
// How a QC verdict is made and reported: what it measures, every pixel of
// the picture or the measured band (the lines the plug-in selects), and which
// frames' figures the report lists (every frame's, only the failing ones', or
// none: the ranges and the worst frames are always there), and in which
// format the report is written, told by its file's name.

#include <array>
#include <optional>
#include <string_view>

#include "render/base/file_extension.h"

namespace vistrace {

enum class QcArea { Picture, Band };
inline constexpr std::array<std::string_view, 2> QC_AREA_NAMES = {"picture", "band"};
inline std::string_view qc_area_name(QcArea area) { return QC_AREA_NAMES[static_cast<size_t>(area)]; }

enum class QcFrames { All, Failing, None };
inline constexpr std::array<std::string_view, 3> QC_FRAMES_NAMES = {"all", "failing", "none"};
inline std::string_view qc_frames_name(QcFrames frames) { return QC_FRAMES_NAMES[static_cast<size_t>(frames)]; }

enum class QcReportFormat { Json, Html };
inline constexpr std::string_view QC_REPORT_EXTENSIONS = ".json (the report as data), .html or .htm (a page to read)";
// The format the name of a report's file asks for; none for a name ending otherwise.
inline std::optional<QcReportFormat> qc_report_format_of(std::string_view path) {
    if (has_extension(path, ".json")) return QcReportFormat::Json;
    if (has_extension(path, ".html") || has_extension(path, ".htm")) return QcReportFormat::Html;
    return std::nullopt;
}

}  // namespace vistrace
