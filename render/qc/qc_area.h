#pragma once
// What a QC verdict measures: every pixel of the picture, or the measured
// band (the lines the plug-in selects).

#include <string_view>

namespace vistrace {

enum class QcArea { Picture, Band };

inline std::string_view qc_area_name(QcArea area) { return area == QcArea::Band ? "band" : "picture"; }

}  // namespace vistrace
