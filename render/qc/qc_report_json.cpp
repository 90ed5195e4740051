/*
 * Copies a finished report into an ordered JSON document and, for a file, into text. The ordered
 * type keeps keys as they were inserted, so the order of the assignments is the order a reader
 * sees. No figure is computed here; the one choice made is which frames to list. The HTML page
 * embeds the same document with an empty frame list.
 */
#include "render/qc/qc_report_json.h"

#include <nlohmann/json.hpp>

namespace vistrace {

namespace {

// An outcome without a limit also reads "passed"; the "judged" member written beside it tells the
// two apart.
const char* verdict(bool passed) { return passed ? "passed" : "failed"; }

nlohmann::ordered_json moment_json(const FrameMoment& moment) {
    return {{"frame", moment.frame}, {"time", moment.seconds}, {"timecode", moment.timecode}};
}

nlohmann::ordered_json frame_json(const FrameQc& frame) {
    // Starting from the moment puts the number, time and timecode ahead of the figures.
    nlohmann::ordered_json record = moment_json(frame.at);
    record["verdict"] = verdict(frame.passes());
    for (const QcCheck check : {QcCheck::Luma, QcCheck::Red, QcCheck::Green, QcCheck::Blue}) {
        // The first four checks have the values 0 to 3, which are also the component indexes of Y,
        // R, G and B. Reordering the enum would put figures under the wrong names.
        const size_t c = static_cast<size_t>(check);
        record[std::string(qc_check_name(check))] = {{"outside", frame.outside_share[c]},
                                                     {"lowest", frame.lowest[c]},
                                                     {"highest", frame.highest[c]}};
    }
    record["sub_black"] = frame.sub_black_share;
    record["super_white"] = frame.super_white_share;
    record["black_share"] = frame.black_share;
    record["black"] = frame.black;
    // A frame with no difference gets null, so the key is always there and a missing comparison is
    // not mistaken for 0, an identical picture.
    record["difference"] = frame.difference ? nlohmann::ordered_json(*frame.difference) : nlohmann::ordered_json();
    record["frozen"] = frame.frozen;
    // Set to an array at once so that a passing frame has an empty list, not null. The reference
    // points into the record, whose members lie in a vector, so no key may be added until the loop
    // is done.
    nlohmann::ordered_json& fails = record["fails"] = nlohmann::ordered_json::array();
    for (const QcCheck check : QC_CHECKS) {
        if (frame.fails[static_cast<size_t>(check)]) fails.push_back(qc_check_name(check));
    }
    return record;
}

}  // namespace

// The last frame belongs to the span, and "seconds" includes its time on screen: frames 10 to 12
// at 25 per second last 0.12, though last_time less first_time is 0.08.
nlohmann::ordered_json frame_span_json(const FrameSpan& span) {
    return {{"first", span.first.frame},       {"last", span.last.frame},
            {"first_time", span.first.seconds}, {"last_time", span.last.seconds},
            {"first_timecode", span.first.timecode}, {"last_timecode", span.last.timecode},
            {"frames", span.frames},           {"seconds", span.seconds},
            {"fails", span.fails}};
}

nlohmann::ordered_json qc_report_json(const QcReport& report, QcFrames listed) {
    nlohmann::ordered_json document;
    document["report"] = "vistrace-qc";
    document["version"] = 1;
    document["tool"] = report.tool;
    document["verdict"] = verdict(report.passed);
    const QcStream& stream = report.stream;
    document["stream"] = {{"input", stream.input},
                          {"width", stream.width},
                          {"height", stream.height},
                          {"frame_rate", stream.frame_rate},
                          {"frames", stream.frames},
                          {"duration", stream.duration_seconds},
                          {"bit_depth", stream.bit_depth},
                          {"matrix", stream.matrix},
                          {"range", stream.range},
                          {"transfer", stream.transfer},
                          {"primaries", stream.primaries},
                          {"levels", stream.levels},
                          {"host_colour", stream.host_colour},
                          {"sources",
                           {{"matrix", stream.matrix_source},
                            {"range", stream.range_source},
                            {"transfer", stream.transfer_source},
                            {"primaries", stream.primaries_source}}}};
    const QcSettings& settings = report.settings;
    document["settings"] = {{"area", settings.area},
                            {"layout", settings.layout},
                            {"orientation", settings.orientation},
                            {"first_line", settings.first_line},
                            {"line_count", settings.line_count}};
    document["limits"] = limits_json(report.limits);
    // Filled before the next key is added to the document, because that insertion may move the
    // members and leave this reference dangling.
    nlohmann::ordered_json& failing = document["failing"] = nlohmann::ordered_json::array();
    for (const FrameSpan& span : report.failing) failing.push_back(frame_span_json(span));
    nlohmann::ordered_json& checks = document["checks"] = nlohmann::ordered_json::object();
    for (const CheckOutcome& outcome : report.checks) {
        // Built on its own and moved in when complete, so the references into it are not affected
        // by growth of the outer object.
        nlohmann::ordered_json check;
        check["judged"] = outcome.judged;
        check["verdict"] = verdict(outcome.passed);
        nlohmann::ordered_json& spans = check["spans"] = nlohmann::ordered_json::array();
        for (const FrameSpan& span : outcome.spans) spans.push_back(frame_span_json(span));
        if (outcome.worst) {
            check["worst"] = moment_json(*outcome.worst);
            // The figure's key names its unit: a longest black run of 150 frames at 25 per second
            // gives "seconds" 6, while a level check gives "share", such as 0.02.
            check["worst"][outcome.check == QcCheck::Black || outcome.check == QcCheck::Frozen ? "seconds" : "share"] =
                outcome.worst_value;
        } else {
            check["worst"] = nullptr;
        }
        checks[std::string(qc_check_name(outcome.check))] = std::move(check);
    }
    // Lets a reader tell an empty list where no frame failed from one where frames were not asked
    // for.
    document["frames_listed"] = qc_frames_name(listed);
    nlohmann::ordered_json& frames = document["frames"] = nlohmann::ordered_json::array();
    for (const FrameQc& frame : report.frames) {
        // passes() covers the per-frame checks alone. A frame whose only failing is to lie in an
        // overlong black or frozen run is therefore not listed under Failing, but shows in the
        // spans.
        if (listed == QcFrames::All || (listed == QcFrames::Failing && !frame.passes())) frames.push_back(frame_json(frame));
    }
    return document;
}

std::string qc_report_text(const QcReport& report, QcFrames frames) {
    // A file name need not be UTF-8; its other bytes read as U+FFFD.
    return qc_report_json(report, frames).dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace vistrace
