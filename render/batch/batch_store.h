#pragma once
// A batch's folder, REPORT_DIR, which is all the state a batch has, so that
// local workers, Slurm tasks on other nodes and the merge share it through
// the file system:
//   batch.json          the plan: the job, its digest, every file, the tasks (files by index), Slurm's job ids
//   results/KEY.json    one file's row: its verdict, ranges, stream facts or error, and the fingerprints
//                       (content digest and job digest) it was made for
//   files/KEY.json      that file's own QC report
//   report.json, report.csv, report.html   the merged report
//   logs/               what Slurm's tasks print
// Every file is written to a temporary beside it and renamed over its name,
// so a task killed at any moment leaves a whole row or none, never a part,
// and a task run twice replaces its row: one row per file, always.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "render/base/result.h"
#include "render/session/render_job.h"

namespace vistrace {

struct BatchPlan {
    std::string folder;                     // REPORT_DIR, absolute
    RenderJob job;                          // the settings every file is checked with
    std::string job_digest;                 // of the job and the tool's version
    std::vector<std::string> files;         // absolute paths
    std::vector<std::vector<size_t>> tasks; // the files (indices) of each task, in order
    std::optional<std::string> slurm_array, slurm_merge;  // job ids, when submitted to Slurm
};

// The digest of what a result depends on besides the file: the job's settings
// (the input and the per-file paths left out) and the tool's version.
std::string job_digest(const RenderJob& job);

// "clip-3f9a1c0d5e7b2a48": the file's name (made safe) and a digest of its path.
std::string file_key(const std::string& path);

Status write_plan(const BatchPlan& plan);
Result<BatchPlan> read_plan(const std::string& folder);

std::string result_path(const std::string& folder, const std::string& file);
std::string file_report_path(const std::string& folder, const std::string& file);

// A row, when the file has one made for `job_digest`.
std::optional<nlohmann::ordered_json> read_row(const std::string& folder, const std::string& file,
                                               const std::string& job_digest);
Status write_row(const std::string& folder, const std::string& file, const nlohmann::ordered_json& row);

// Writes `text` to a temporary beside `path` and renames it over `path`.
Status write_file_atomically(const std::string& path, const std::string& text);

}  // namespace vistrace
