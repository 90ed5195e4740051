#pragma once
// The QC report as one JSON document:
//   {"report":"vistrace-qc","version":1,"tool":..,"verdict":"passed"|"failed",
//    "stream":{..},"settings":{..},"limits":{..},"failing":[span..],
//    "checks":{"luma":{"judged":..,"verdict":..,"spans":[..],"worst":{..}},..},
//    "frames_listed":"all"|"failing"|"none","frames":[{"frame":..,"time":..,"timecode":..,"verdict":..,"luma":{"outside":..,"lowest":..,"highest":..},..},..]}
// A span is {"first":N,"last":N,"first_time":s,"last_time":s,"first_timecode":..,"last_timecode":..,
// "frames":N,"seconds":s,"fails":bool}.

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "render/qc/qc_options.h"
#include "render/qc/qc_report.h"

namespace vistrace {

// `frames` says whose figures "frames" lists.
nlohmann::ordered_json qc_report_json(const QcReport& report, QcFrames frames = QcFrames::All);
nlohmann::ordered_json frame_span_json(const FrameSpan& span);
// The document as the file holds it, ending in a line end; bytes of names that are not UTF-8 as U+FFFD.
std::string qc_report_text(const QcReport& report, QcFrames frames = QcFrames::All);

}  // namespace vistrace
