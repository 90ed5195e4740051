/*
 * Merges the result rows of a batch folder into a JSON, a CSV and an HTML report. One row is
 * gathered for each planned file, in plan order, with a placeholder where no result exists yet.
 * The counts and the three texts are all derived from that one vector, so they agree even while
 * tasks are still adding rows. The merge fails only when a file cannot be written; missing results
 * are left to the caller to judge by the counts.
 */
#include "render/batch/batch_report.h"

#include <cstdio>
#include <filesystem>

#include "render/base/html_text.h"
#include "vistrace_version.h"

namespace vistrace {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// An absent or null value becomes an empty cell. Strings come out bare, since dump would put them
// in quotes; other values are dumped as JSON, so the number 1920 gives "1920".
std::string text_of(const Json& row, const char* key) {
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return "";
    return found->is_string() ? found->get<std::string>() : found->dump();
}

// "10-19 (00:00:00:10-00:00:00:19); 40 (00:00:01:15)"
std::string ranges_text(const Json& row) {
    std::string text;
    // A row without this list, such as a placeholder for a missing result, runs the loop zero
    // times and gives an empty text.
    for (const Json& span : row.value("failing", Json::array())) {
        if (!text.empty()) text += "; ";
        const int64_t first = span.value("first", int64_t{0}), last = span.value("last", int64_t{0});
        text += first == last ? std::to_string(first) + " (" + span.value("first_timecode", "") + ")"
                              : std::to_string(first) + "-" + std::to_string(last) + " (" +
                                    span.value("first_timecode", "") + "-" + span.value("last_timecode", "") + ")";
    }
    return text;
}

std::string checks_text(const Json& row) {
    std::string text;
    for (const Json& check : row.value("failed_checks", Json::array())) {
        text += (text.empty() ? "" : " ") + check.get<std::string>();
    }
    return text;
}

// Fixed at three decimals, so 12.5 reads "12.500". An unknown duration stays empty, which keeps it
// apart from a real 0.000.
std::string duration_text(const Json& row) {
    if (!row.contains("duration")) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", row["duration"].get<double>());
    return text;
}

// The picture's properties sit in a nested object that a row may lack; the cell is then empty.
std::string stream_value(const Json& row, const char* key) {
    return row.contains("stream") ? text_of(row["stream"], key) : "";
}

// Quotes a cell only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: the text a "b" becomes "a ""b""" in the file. Paths and error messages may hold any of
// these.
std::string csv_cell(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Sorts the table in the browser. A first click on a heading sorts upwards and the next one
// downwards; clearing the other headings' mark makes them start upwards again. Columns marked as
// numbers are compared as numbers, so 9 comes before 10, and an empty cell there counts as 0.
// Appending rows that are already in the table moves them, so none is duplicated.
constexpr const char* PAGE_SCRIPT = R"(<script>
for (const th of document.querySelectorAll('th')) {
  th.addEventListener('click', () => {
    const table = th.closest('table'), body = table.tBodies[0], column = th.cellIndex;
    const ascending = th.dataset.order !== 'ascending';
    for (const other of table.querySelectorAll('th')) delete other.dataset.order;
    th.dataset.order = ascending ? 'ascending' : 'descending';
    const key = (row) => row.cells[column].dataset.sort ?? row.cells[column].textContent;
    const numeric = th.dataset.type === 'number';
    const rows = [...body.rows].sort((a, b) => {
      const x = key(a), y = key(b);
      const order = numeric ? Number(x) - Number(y) : x.localeCompare(y);
      return ascending ? order : -order;
    });
    body.append(...rows);
  });
}
</script>)";

}  // namespace

// Returns exactly as many rows as the plan has files, in the same order, so a file without a
// result still shows up in the reports.
std::vector<Json> batch_rows(const BatchPlan& plan) {
    std::vector<Json> rows;
    for (const std::string& file : plan.files) {
        std::optional<Json> row = read_row(plan.folder, file, plan.job_digest);
        if (row) {
            rows.push_back(std::move(*row));
        } else {
            // Has no stream, duration or report, so those columns come out empty by way of the
            // helpers above. The verdict "missing" is what count_rows and the page's style expect.
            rows.push_back(Json{{"file", file},
                                {"key", file_key(file)},
                                {"verdict", "missing"},
                                {"error", "no result yet: its task has not finished (run the same command again "
                                          "to check what is missing)"}});
        }
    }
    return rows;
}

// Each row adds to exactly one counter; a verdict that is absent or unknown falls to missing, so
// it cannot pass unnoticed.
BatchCounts count_rows(const std::vector<Json>& rows) {
    BatchCounts counts;
    for (const Json& row : rows) {
        const std::string verdict = row.value("verdict", "");
        if (verdict == "passed") ++counts.passed;
        else if (verdict == "failed") ++counts.failed;
        else if (verdict == "error") ++counts.errors;
        else ++counts.missing;
    }
    return counts;
}

std::string batch_report_csv(const std::vector<Json>& rows) {
    // The headings and the cells built below are matched by position alone: a column added to one
    // must be added to the other at the same place, here 14 in each.
    std::string csv = "file,verdict,failing,failed_checks,duration,frames,width,height,frame_rate,bit_depth,matrix,"
                      "range,error,report\n";
    for (const Json& row : rows) {
        const std::vector<std::string> cells = {
            text_of(row, "file"),          text_of(row, "verdict"),          ranges_text(row),
            checks_text(row),              duration_text(row),               text_of(row, "frames"),
            stream_value(row, "width"),    stream_value(row, "height"),      stream_value(row, "frame_rate"),
            stream_value(row, "bit_depth"), stream_value(row, "matrix"),     stream_value(row, "range"),
            text_of(row, "error"),         text_of(row, "report")};
        for (size_t i = 0; i < cells.size(); ++i) csv += (i == 0 ? "" : ",") + csv_cell(cells[i]);
        csv += "\n";
    }
    return csv;
}

std::string batch_report_html(const BatchPlan& plan, const std::vector<Json>& rows) {
    const BatchCounts counts = count_rows(rows);
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>vistrace QC: " +
                       html_text(plan.folder) + "</title>\n<style>"
                       "body{font:14px system-ui,sans-serif;margin:1.5em}table{border-collapse:collapse}"
                       "th,td{border:1px solid #ccc;padding:.3em .6em;text-align:left;vertical-align:top}"
                       "th{background:#eee;cursor:pointer;user-select:none}th[data-order=ascending]::after{content:' \\25B2'}"
                       "th[data-order=descending]::after{content:' \\25BC'}.passed{color:#060}.failed{color:#b00;"
                       "font-weight:bold}.error,.missing{color:#a50}td.number{text-align:right}"
                       "</style></head><body>\n<h1>vistrace QC</h1>\n<p>" +
                       std::to_string(counts.total()) + " files: " + std::to_string(counts.passed) + " passed, " +
                       std::to_string(counts.failed) + " failed, " + std::to_string(counts.errors) +
                       " could not be read, " + std::to_string(counts.missing) + " missing. Limits " +
                       html_text(plan.job.limits.value_or("r103")) + ", vistrace-batch " + html_text(VISTRACE_VERSION) +
                       ". Click a heading to sort.</p>\n<table><thead><tr><th>file</th><th>verdict</th>"
                       "<th>failing frames</th><th>failed checks</th><th data-type=\"number\">duration (s)</th>"
                       "<th data-type=\"number\">frames</th><th>size</th><th>rate</th><th>colour</th>"
                       "<th>error</th></tr></thead><tbody>\n";
    for (const Json& row : rows) {
        // Used both as the cell's text and as its CSS class, so the verdict's wording must match
        // the class names in the style above.
        const std::string verdict = text_of(row, "verdict");
        const std::string report = text_of(row, "report");
        const std::string file = text_of(row, "file");
        // The cell is left open so that links can be added; it is closed where the row is put
        // together below.
        std::string name = "<td>" + html_text(file);
        if (!report.empty()) {
            name += " <a href=\"" + html_text(report) + "\">report</a>";
            // A report path ending in .json is turned into the same path ending in .html, and
            // linked only if that file exists in the batch folder when the merge runs.
            const std::string page = fs::path(report).replace_extension(".html").string();
            if (fs::exists(fs::path(plan.folder) / page)) name += " <a href=\"" + html_text(page) + "\">page</a>";
        }
        const std::string size = row.contains("stream") ? stream_value(row, "width") + "&times;" +
                                                              stream_value(row, "height")
                                                        : "";
        const std::string colour = row.contains("stream") ? html_text(stream_value(row, "matrix") + " " +
                                                                      stream_value(row, "range") + " " +
                                                                      stream_value(row, "bit_depth") + "-bit")
                                                          : "";
        // The cells follow the order of the ten headings; the script sorts by a cell's position,
        // so a shift would sort the wrong column.
        html += "<tr>" + name + "</td><td class=\"" + html_text(verdict) + "\">" + html_text(verdict) + "</td><td>" +
                html_text(ranges_text(row)) + "</td><td>" + html_text(checks_text(row)) +
                "</td><td class=\"number\">" + duration_text(row) + "</td><td class=\"number\">" +
                html_text(text_of(row, "frames")) + "</td><td>" + size + "</td><td>" +
                html_text(stream_value(row, "frame_rate")) + "</td><td>" + colour + "</td><td>" +
                html_text(text_of(row, "error")) + "</td></tr>\n";
    }
    return html + "</tbody></table>\n" + PAGE_SCRIPT + "\n</body></html>\n";
}

// Can be run again at any time: it reads the rows afresh and replaces the three reports.
Result<BatchCounts> merge_batch(const BatchPlan& plan) {
    const std::vector<Json> rows = batch_rows(plan);
    const BatchCounts counts = count_rows(rows);
    Json document;
    document["report"] = "vistrace-batch";
    document["version"] = 1;
    document["tool"] = "vistrace-batch " VISTRACE_VERSION;
    document["job"] = plan.job.to_json();
    // A list of pairs that each start with a string becomes a JSON object here, not an array, and
    // the ordered type keeps the keys in this order.
    document["counts"] = {{"files", counts.total()},
                          {"passed", counts.passed},
                          {"failed", counts.failed},
                          {"errors", counts.errors},
                          {"missing", counts.missing}};
    document["rows"] = rows;
    const fs::path folder(plan.folder);
    // The three texts are complete before the first write, as the list is built in full before the
    // loop starts. An exception while building one therefore leaves the former reports untouched.
    for (const auto& [name, text] : {std::pair{"report.json", document.dump(1) + "\n"},
                                     std::pair{"report.csv", batch_report_csv(rows)},
                                     std::pair{"report.html", batch_report_html(plan, rows)}}) {
        // The first failed write ends the merge; reports written before it stay in place.
        const Status written = write_file_atomically((folder / name).string(), text);
        if (!written.ok()) return Failure{written.error()};
    }
    return counts;
}

}  // namespace vistrace
