/*
 * Builds the page as one string, appended from head to closing tag, out of a finished report, the
 * band's series and the run's job. Helpers that return table rows or description entries have
 * escaped their text already; those that return plain text leave that to the caller, so the two
 * kinds must not be mixed up. Nothing is judged here: verdicts, spans and worst frames are taken
 * from the report as they stand. The graphs get their figures from a JSON block written ahead of
 * the scripts.
 */
#include "render/qc/qc_report_html.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "render/base/html_text.h"
#include "render/qc/chart_assets.h"
#include "render/qc/compact_figures.h"
#include "render/qc/qc_report_json.h"
#include "render/qc/qc_run.h"

namespace vistrace {

namespace {

using Json = nlohmann::ordered_json;

// The format must take exactly one double. A result longer than 63 characters is cut short by
// snprintf, not written past the buffer.
std::string number_text(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Three significant digits: a share of 0.012345 reads 1.23%, and 0.01 reads 1%.
std::string percent_text(double share) { return number_text(100.0 * share, "%.3g") + "%"; }

// What each check looks for, in the words of the table.
const char* check_meaning(QcCheck check) {
    // Frozen leaves the switch for the last return, so every path yields a text. With no default
    // label, a compiler can warn when a new check has no case here.
    switch (check) {
    case QcCheck::Luma: return "Y outside its window";
    case QcCheck::Red: return "R outside its window";
    case QcCheck::Green: return "G outside its window";
    case QcCheck::Blue: return "B outside its window";
    case QcCheck::SubBlack: return "samples below black";
    case QcCheck::SuperWhite: return "samples above white";
    case QcCheck::Black: return "runs of black pictures";
    case QcCheck::Frozen: break;
    }
    return "runs of frozen pictures";
}

// A term and its value, both escaped.
std::string entry(const std::string& term, const std::string& value) {
    // Callers pass plain text; text escaped beforehand would be escaped twice and show its
    // entities on the page.
    return "<dt>" + html_text(term) + "</dt><dd>" + html_text(value) + "</dd>\n";
}

// Returns finished markup, one row per outcome in the report's order, which the caller inserts
// without escaping.
std::string check_rows(const QcReport& report) {
    std::string rows;
    for (const CheckOutcome& outcome : report.checks) {
        // For these two checks worst_value holds seconds, for the others a share, so this flag
        // also picks the unit printed below.
        const bool runs = outcome.check == QcCheck::Black || outcome.check == QcCheck::Frozen;
        // An outcome without a limit still has passed set, so judged has to be tested first or the
        // row would claim a pass.
        const char* result = !outcome.judged ? "not judged" : outcome.passed ? "passed" : "failed";
        std::string spans;
        for (const FrameSpan& span : outcome.spans) {
            // The line break is markup and is added outside html_text; each span's own text is
            // escaped by itself.
            if (!spans.empty()) spans += "<br>";
            std::string text = frame_span_text(span);
            // A run of 150 frames at 25 frames per second against a limit of 5 seconds ends in ",
            // 6.00 s, too long"; one of 50 frames ends in ", 2.00 s".
            if (runs) text += ", " + number_text(span.seconds, "%.2f") + " s" + (span.fails ? ", too long" : "");
            spans += html_text(text);
        }
        std::string worst = "–";
        if (outcome.worst) {
            worst = runs ? "from frame " + std::to_string(outcome.worst->frame) + ", " +
                               number_text(outcome.worst_value, "%.2f") + " s"
                         : "frame " + std::to_string(outcome.worst->frame) + " (" + outcome.worst->timecode + "), " +
                               percent_text(outcome.worst_value);
        }
        // The class has to be a single word: "not judged" in a class attribute would be read as
        // two classes.
        const char* row = !outcome.judged ? "reported" : result;
        // The check's name and meaning are fixed texts of the program and go in as they are. The
        // worst frame's text holds a timecode from the run, so it is escaped here, while the spans
        // already were.
        rows += "<tr class=\"" + std::string(row) + "\"><td>" +
                std::string(qc_check_name(outcome.check)) + "</td><td>" + check_meaning(outcome.check) +
                "</td><td class=\"result\">" + result + "</td><td>" + (spans.empty() ? "none" : spans) + "</td><td>" +
                html_text(worst) + "</td></tr>\n";
    }
    return rows;
}

// Plain text, such as "10-12 (..), 40 (..)", that the caller escapes.
std::string failing_text(const QcReport& report) {
    if (report.failing.empty()) return "none";
    std::string text;
    for (const FrameSpan& span : report.failing) text += (text.empty() ? "" : ", ") + frame_span_text(span);
    return text;
}

std::string stream_entries(const QcStream& stream) {
    const auto sourced = [](const std::string& value, const std::string& source) {
        // Any source other than the two named here reads as assumed, an empty one included.
        return value + (source == "stream" ? " (from the stream)" : source == "command_line" ? " (from the command line)"
                                                                                           : " (assumed)");
    };
    return entry("input", stream.input) +
           entry("size", std::to_string(stream.width) + "×" + std::to_string(stream.height) + ", " +
                             std::to_string(stream.bit_depth) + " bits") +
           entry("frames", std::to_string(stream.frames) + " checked, " +
                               number_text(stream.duration_seconds, "%.3f") + " s") +
           entry("frame rate", stream.frame_rate) + entry("matrix", sourced(stream.matrix, stream.matrix_source)) +
           entry("range", sourced(stream.range, stream.range_source)) +
           entry("transfer", sourced(stream.transfer, stream.transfer_source)) +
           entry("primaries", sourced(stream.primaries, stream.primaries_source)) +
           entry("levels", stream.levels) + entry("plug-in is handed", stream.host_colour);
}

std::string measured_entries(const QcReport& report, const Json& series) {
    const QcSettings& settings = report.settings;
    const std::string band = settings.orientation + " " + std::to_string(settings.first_line) + ".." +
                             std::to_string(settings.first_line + settings.line_count - 1);
    // The graphs show the band even when the verdict covers the whole picture, so the band's lines
    // are worked out in both cases and both entries are written.
    std::string text = entry("verdict over", settings.area == "band" ? "the band, " + band : "the whole picture");
    // A series without a "samples" member reads as 0. The dump prints the number without this code
    // having to know its type.
    text += entry("graphs of", std::string("the band, ") + band + " (" + settings.layout + ", " +
                                   series.value("samples", Json(0)).dump() + " samples per component)");
    return text;
}

std::string limits_entries(const QcLimits& limits) {
    // The %g format drops trailing zeros, so a window of 5.0 to 246.0 reads 5..246.
    const auto window = [](const CodeWindow& w) { return number_text(w.low, "%g") + ".." + number_text(w.high, "%g"); };
    // An unset limit is one the run does not judge by, which is not the same as a limit of 0. The
    // wording says longer because a run of exactly the limit passes.
    const auto seconds = [](const std::optional<double>& s) {
        return s ? "runs longer than " + number_text(*s, "%g") + " s fail" : std::string("reported, not judged");
    };
    const auto share = [](const std::optional<double>& s) {
        return s ? "at most " + percent_text(*s) + " of the area" : std::string("reported, not judged");
    };
    return entry("limits", limits.name) +
           entry("Y window", window(limits.luma) + " (8-bit codes)") +
           entry("R, G, B window", window(limits.rgb) + " (8-bit codes)") +
           entry("levels measured", limits.low_pass ? "after a 3×3 low-pass" : "sample by sample") +
           entry("outside allowed", percent_text(limits.max_outside_share) + " of the area per frame") +
           entry("below black", share(limits.sub_black_max_share)) +
           entry("above white", share(limits.super_white_max_share)) +
           entry("black pictures", seconds(limits.black_max_seconds)) +
           entry("frozen pictures", seconds(limits.frozen_max_seconds));
}

std::string settings_entries(const Json& job) {
    std::string text;
    // The job is const, and indexing a const JSON object by a key it lacks is undefined, so the
    // key is looked for first.
    if (job.contains("settings")) {
        // Each name gets the dashes of a command-line option. Values are printed as JSON, so
        // strings keep their quotes.
        for (const auto& [name, value] : job["settings"].items()) text += entry("--" + name, value.dump());
    }
    // This flag lies beside "settings" in the job, not inside it, and is listed only when it is
    // true.
    if (job.value("every_line", false)) text += entry("--every-line", "true");
    return text;
}

// The verdict's own figure of every frame: the share of the measured area outside the window, of Y, R, G and B.
Json verdict_series(const QcReport& report) {
    // Parallel arrays: entry i of each of the four component arrays belongs to entry i of the
    // frame numbers, so every frame must add one value to each.
    Json frames = Json::array(), outside = Json::array({Json::array(), Json::array(), Json::array(), Json::array()});
    for (const FrameQc& frame : report.frames) {
        frames.push_back(frame.at.frame);
        for (size_t c = 0; c < LEVEL_COMPONENTS; ++c) outside[c].push_back(significant_figure(frame.outside_share[c]));
    }
    // The limit and the figures are both fractions of the area, 0.01 for 1%, and can be drawn on
    // one axis without conversion.
    return {{"area", report.settings.area}, {"limit", report.limits.max_outside_share}, {"frame", std::move(frames)},
            {"outside", std::move(outside)}};
}

// The inlined script: its banner names where the library comes from, an address this page must not hold.
std::string inline_script(std::string_view body) {
    // Only a banner at the very start is cut, up to and including its first end mark. A body with
    // no banner, or with one that never ends, is kept whole.
    if (body.substr(0, 3) == "/*!") {
        const size_t end = body.find("*/");
        if (end != std::string_view::npos) body = body.substr(end + 2);
    }
    // The body goes in unescaped because browsers do not decode entities inside a script element;
    // it must therefore hold no closing script tag of its own.
    return "<script>" + std::string(body) + "</script>\n";
}

}  // namespace

std::string qc_report_html(const QcReport& report, const BandSeries& series, const Json& job) {
    // The first set supplies the chart library, its style, its licence and the clip charts script;
    // the second supplies this page's own style and script.
    const std::span<const WebAsset> charts = chart_assets(), page = report_assets();
    // Made once and used twice, in the data block and for the sample count among the measured
    // entries.
    const Json series_json = series.json();
    // The report goes in without its list of frames; the outside shares that the verdict graph
    // needs travel as the compact arrays of verdict_series instead.
    const Json data = {{"report", qc_report_json(report, QcFrames::None)},
                       {"verdict", verdict_series(report)},
                       {"series", series_json},
                       {"job", job}};
    // Serves both as the visible word and as a class name, so it has to stay a single plain word.
    const std::string verdict = report.passed ? "passed" : "failed";
    std::string html = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<meta name=\"generator\" content=\"" + html_text(report.tool) + "\">\n";
    html += "<title>QC " + verdict + ": " + html_text(report.stream.input) + "</title>\n";
    // Style sheets go in raw for the same reason as scripts: entities are not decoded inside a
    // style element.
    html += "<style>" + std::string(web_asset(charts, "/vendor/uplot/uPlot.min.css").body) + "</style>\n";
    html += "<style>" + std::string(web_asset(page, "/report.css").body) + "</style>\n</head>\n<body>\n";
    html += "<header>\n<h1>QC report <span class=\"verdict " + verdict + "\" id=\"verdict\">" + verdict +
            "</span></h1>\n<p class=\"input\">" + html_text(report.stream.input) + "</p>\n<p class=\"tool\">" +
            html_text(report.tool) + ", limits " + html_text(report.limits.name) + "</p>\n</header>\n<main>\n";
    html += "<section id=\"summary\">\n<h2>Verdict</h2>\n<p>Failing frames: <span id=\"failing\">" +
            html_text(failing_text(report)) + "</span></p>\n";
    html += "<table class=\"checks\">\n<thead><tr><th>check</th><th>looks for</th><th>result</th>"
            "<th>frames (timecodes)</th><th>worst</th></tr></thead>\n<tbody>\n" +
            check_rows(report) + "</tbody>\n</table>\n";
    html += "<div class=\"facts\">\n<div><h2>Stream</h2>\n<dl>\n" + stream_entries(report.stream) + "</dl></div>\n";
    html += "<div><h2>Measured</h2>\n<dl>\n" + measured_entries(report, series_json) + limits_entries(report.limits) +
            "</dl></div>\n";
    html += "<div><h2>Settings</h2>\n<dl>\n" + settings_entries(job) + "</dl></div>\n</div>\n</section>\n";
    const std::string verdict_area = report.settings.area == "band" ? "the band's" : "the picture's";
    // The graph containers are written empty under fixed ids and the light figure starts hidden,
    // so a reader without scripts sees the captions and the note, but no graphs.
    html += "<section id=\"graphs\">\n<h2>Across the clip</h2>\n"
            "<p class=\"hint\">Shaded: failing frames. Drag across a graph to zoom in, double-click for the whole "
            "clip; the legend gives the frame under the pointer with its time and timecode.</p>\n"
            "<noscript><p>The graphs need JavaScript; the figures are in the data block of this file.</p></noscript>\n"
            "<figure><figcaption>The verdict: share of " + verdict_area + " samples outside the window, Y, R, G and B "
            "(the limit dashed)</figcaption><div id=\"graph-verdict\"></div></figure>\n"
            "<figure><figcaption>The band's levels: min, mean and max per component</figcaption>"
            "<div id=\"graph-levels\"></div>"
            "</figure>\n<figure><figcaption>The band's share of samples outside the legal levels</figcaption>"
            "<div id=\"graph-legal\"></div></figure>\n<figure id=\"light-figure\" hidden><figcaption>The band's light: "
            "largest and mean level in nits, share brighter than the level named</figcaption>"
            "<div id=\"graph-light\"></div></figure>\n</section>\n";
    // The job may hold file names that are not UTF-8, on which a default dump would throw; the
    // replace handler writes U+FFFD for those bytes. Escaping comes after the dump, since JSON
    // leaves angle brackets and ampersands as they are.
    html += "<details>\n<summary>The run as a job (<code>vistrace-render --job FILE</code> runs it again)</summary>\n"
            "<pre id=\"job\">" + html_text(job.dump(2, ' ', false, Json::error_handler_t::replace)) + "</pre>\n</details>\n</main>\n";
    // The library's banner is cut from its script, so its licence is printed here in full.
    html += "<footer>\n<p>Made by " + html_text(report.tool) +
            ". The graphs are drawn by uPlot 1.6.32, inlined in this page under its licence:</p>\n<pre>" +
            html_text(web_asset(charts, "/vendor/uplot/LICENSE").body) + "</pre>\n</footer>\n";
    // This stands before the scripts because inline scripts run as the parser reaches them, and
    // the block must already be in the page by then. It passes through html_script_json, as
    // entities written by html_text would stay undecoded here and spoil the JSON.
    html += "<script type=\"application/json\" id=\"report-data\">" + html_script_json(data.dump(-1, ' ', false, Json::error_handler_t::replace)) + "</script>\n";
    // The scripts run in the order written: the library first, then the clip charts, then the
    // page's own script, so each can use what those before it define.
    html += inline_script(web_asset(charts, "/vendor/uplot/uPlot.iife.min.js").body);
    html += inline_script(web_asset(charts, "/clip_charts.js").body);
    html += inline_script(web_asset(page, "/report.js").body);
    return html + "</body>\n</html>\n";
}

}  // namespace vistrace
