#pragma once
// The merged report of a batch: one row per file of the plan, in the plan's
// order, as report.json, report.csv and report.html (a sortable table that
// links each file's own report) in REPORT_DIR. A file without a row yet (its
// task has not run, or was killed) is a row "missing", so the report always
// has every file once.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "render/batch/batch_store.h"

namespace vistrace {

struct BatchCounts {
    int64_t passed = 0, failed = 0, errors = 0, missing = 0;
    int64_t total() const { return passed + failed + errors + missing; }
};

// Every file's row, "missing" where there is none for the plan's job.
std::vector<nlohmann::ordered_json> batch_rows(const BatchPlan& plan);
BatchCounts count_rows(const std::vector<nlohmann::ordered_json>& rows);

std::string batch_report_csv(const std::vector<nlohmann::ordered_json>& rows);
std::string batch_report_html(const BatchPlan& plan, const std::vector<nlohmann::ordered_json>& rows);

// Writes the three files; returns the counts.
Result<BatchCounts> merge_batch(const BatchPlan& plan);

}  // namespace vistrace
