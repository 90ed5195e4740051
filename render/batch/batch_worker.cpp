/*
 * Checks the files of a plan and records what came of each as a row in the plan's folder. run_task
 * walks a task's indices and calls check_file, which first weighs the stored row against the
 * file's stamp and content and opens a Session only when they do not settle it. Verdicts and
 * errors start from the same identifying fields, which the next run compares. A stopped check
 * writes no row, so that file is taken up again by a later run.
 */
#include "render/batch/batch_worker.h"

#include "render/batch/content_key.h"
#include "render/qc/qc_report_json.h"
#include "render/session/session.h"

namespace vistrace {

namespace {

using Json = nlohmann::ordered_json;

// Takes the row by value, so the caller's base row stays as it was and its size, time and job
// remain in the result.
Json error_row(Json row, const std::string& message) {
    row["verdict"] = "error";
    row["error"] = message;
    return row;
}

// The row of a checked file: its verdict and what the merged report's table shows of it.
Json verdict_row(Json row, const QcReport& report) {
    row["verdict"] = report.passed ? "passed" : "failed";
    row["error"] = "";
    Json failing = Json::array();
    for (const FrameSpan& span : report.failing) failing.push_back(frame_span_json(span));
    row["failing"] = std::move(failing);
    Json failed_checks = Json::array();
    for (const CheckOutcome& outcome : report.checks) {
        if (!outcome.passed) failed_checks.push_back(qc_check_name(outcome.check));
    }
    row["failed_checks"] = std::move(failed_checks);
    const QcStream& stream = report.stream;
    row["duration"] = stream.duration_seconds;
    row["frames"] = stream.frames;
    row["stream"] = {{"width", stream.width},         {"height", stream.height},   {"frame_rate", stream.frame_rate},
                     {"bit_depth", stream.bit_depth}, {"matrix", stream.matrix},   {"range", stream.range}};
    // Relative to the batch's folder, and the same name file_report_path gives, as both come from
    // file_key. The key must therefore be in the row already.
    row["report"] = "files/" + row["key"].get<std::string>() + ".json";
    return row;
}

}  // namespace

// Goes from cheap to costly: size and time, then the content digest, then a full check. The index
// must be within plan.files.
Result<FileCheck> check_file(const BatchPlan& plan, size_t index, int32_t threads, const StopToken& stop) {
    const std::string& file = plan.files[index];
    // Taken before the content is read, so a file modified during the check has a newer time than
    // its row and is looked at again next time.
    const FileStamp stamp = file_stamp(file);
    const std::optional<Json> existing = read_row(plan.folder, file, plan.job_digest);
    std::optional<std::string> digest;
    // A different size already means different content, so no digest is computed for the
    // comparison. The default of -2 keeps a row without a size from matching. The verdict plays no
    // part: an error row for an unchanged file also counts as done.
    if (existing && stamp.size >= 0 && existing->value("size", int64_t{-2}) == stamp.size) {
        // Unchanged on disk, or touched or copied with the same content.
        if (existing->value("modified_ns", int64_t{0}) == stamp.modified_ns) return FileCheck::AlreadyDone;
        Result<std::string> content = content_digest(file);
        if (content.ok() && content.value() == existing->value("content", "")) {
            // The same content: the row takes the new time, so the next run need not read the file again.
            Json row = *existing;
            row["modified_ns"] = stamp.modified_ns;
            const Status written = write_row(plan.folder, file, row);
            if (!written.ok()) return Failure{written.error()};
            return FileCheck::AlreadyDone;
        }
        // Same size but other content: the digest is kept so the file is not read for it twice.
        if (content.ok()) digest = content.value();
    }

    Json row;
    row["file"] = file;
    row["key"] = file_key(file);
    row["job"] = plan.job_digest;
    row["size"] = stamp.size;
    row["modified_ns"] = stamp.modified_ns;
    // Error rows go through here too and return Checked; only a row that cannot be written becomes
    // a Failure.
    const auto finish = [&](const Json& made) -> Result<FileCheck> {
        const Status written = write_row(plan.folder, file, made);
        if (!written.ok()) return Failure{written.error()};
        return FileCheck::Checked;
    };
    if (!digest) {
        Result<std::string> content = content_digest(file);
        if (!content.ok()) return finish(error_row(row, content.error()));
        digest = content.value();
    }
    row["content"] = *digest;

    RenderJob job = plan.job;
    job.input = file;
    job.report = file_report_path(plan.folder, file);
    job.limits = job.limits.value_or("r103");
    job.output.clear();
    job.stats.clear();
    job.summary = false;
    job.quiet = true;
    job.threads = threads;
    Json messages = Json::array();
    const MessageSink collect = [&messages](const std::string& line) { messages.push_back(line); };
    Result<std::unique_ptr<Session>> session = Session::open(job, collect, stop);
    // Tested before the session's own result, or an opening cut short by the stop could be
    // recorded as an error of the file.
    if (stop.stop_requested()) return FileCheck::Stopped;
    Json made;
    if (!session.ok()) {
        made = error_row(row, session.error());
    } else {
        const RunOutcome outcome = session.value()->run(stop);
        if (outcome.end == RunEnd::Stopped || stop.stop_requested()) return FileCheck::Stopped;
        // A run that ended Done but carries no QC report is an error row as well.
        made = outcome.end == RunEnd::Done && outcome.qc ? verdict_row(row, *outcome.qc)
                                                        : error_row(row, outcome.message);
    }
    made["messages"] = std::move(messages);
    return finish(made);
}

// Ends at the first stop or unwritable row. Rows written before that stay, so running the task
// again passes over those files if they are unchanged. A failed verdict does not fail the task.
Status run_task(const BatchPlan& plan, size_t task, int32_t threads, const StopToken& stop) {
    if (task >= plan.tasks.size()) {
        return Failure{"task " + std::to_string(task) + " is not one of the plan's " + std::to_string(plan.tasks.size())};
    }
    for (const size_t index : plan.tasks[task]) {
        Result<FileCheck> checked = check_file(plan, index, threads, stop);
        if (!checked.ok()) return Failure{checked.error()};
        if (checked.value() == FileCheck::Stopped) return Failure{"stopped"};
    }
    return Done{};
}

}  // namespace vistrace
