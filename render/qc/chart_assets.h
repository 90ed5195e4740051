#pragma once
// Web files of the graphs across a clip, built into the binary from
// render/qc/web/: the chart library (uPlot, vendored with its licence) and
// the set-up of the graphs that the QC report and the viewer's page share,
// and the report page's own stylesheet and script.

#include <span>

#include "render/base/web_asset.h"

namespace vistrace {

// "/vendor/uplot/uPlot.iife.min.js", "/vendor/uplot/uPlot.min.css", "/vendor/uplot/LICENSE", "/clip_charts.js".
std::span<const WebAsset> chart_assets();
// "/report.css", "/report.js".
std::span<const WebAsset> report_assets();

}  // namespace vistrace
