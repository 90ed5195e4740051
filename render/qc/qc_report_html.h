#pragma once
// The QC report as one self-contained HTML page, for sending to someone: the
// run summary as text (the verdict and each check's failing frames, the
// stream, what was measured, the limits, the settings), readable without
// scripts and in print, and graphs across the clip of the band's figures,
// drawn by the inlined chart library from a JSON data block:
//   <script type="application/json" id="report-data">
//     {"report": (the JSON report without its frames), "series": (BandSeries::json()), "job": (the run's job)}
// The page names no other file and no address: it opens with the network off.

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "render/qc/band_series.h"
#include "render/qc/qc_report.h"

namespace vistrace {

// `job` is the run as a job file holds it; its "settings" and "every_line" are listed.
std::string qc_report_html(const QcReport& report, const BandSeries& series, const nlohmann::ordered_json& job);

}  // namespace vistrace
