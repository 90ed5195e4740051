// vistrace-batch: QCs every video it is given with one job's settings and
// writes one merged report, on this machine or as a Slurm job array.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <CLI/CLI.hpp>

#include "render/batch/batch_inputs.h"
#include "render/batch/batch_report.h"
#include "render/batch/batch_worker.h"
#include "render/batch/content_key.h"
#include "render/batch/local_runner.h"
#include "render/batch/slurm_jobs.h"
#include "render/base/exit_status.h"
#include "render/qc/qc_limits.h"
#include "render/cli/stop_signals.h"
#include "vistrace_version.h"

using namespace vistrace;

namespace {

namespace fs = std::filesystem;

constexpr const char* DESCRIPTION =
    "Checks every video it is given (files, folders searched to any depth, and .txt lists of paths, one a line)\n"
    "with one job's settings (--job, a vistrace-render --print-job file; default: the whole picture against\n"
    "EBU R 103) and writes one merged report into REPORT_DIR: report.html (a sortable table linking each file's\n"
    "own report), report.json and report.csv. Runs on this machine (--jobs) or as a Slurm job array (--slurm).\n"
    "Running the same command again checks only what is missing or changed.\n\n"
    "Exit status: 0 every file passed; 4 a file failed the check or could not be read (its row says which);\n"
    "1 the batch could not run; 2 a bad command line; 128 + N stopped by signal N. With --slurm, 0 once\n"
    "submitted.\n\n"
    "Examples:\n"
    "  vistrace-batch /archive/tapes -o qc-report --jobs 8\n"
    "  vistrace-batch list.txt -o /shared/qc --job job.json --slurm --partition batch --max-running 200\n"
    "  vistrace-batch --status /shared/qc";

// Messages go to stderr, which leaves stdout for the --status text and the submitted job numbers.
void say(const std::string& line) { std::fprintf(stderr, "vistrace-batch: %s\n", line.c_str()); }

int failed(const std::string& message, int status = EXIT_RENDER_FAILED) {
    say(message);
    return status;
}

// The link gives the path of the running binary, so that workers and Slurm jobs can start the same
// program; the bare name is the fallback when the link cannot be read.
std::string this_program() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string("vistrace-batch") : self.string();
}

// hardware_concurrency may return 0 when the number is unknown, so at least one core is assumed;
// callers divide by and start from this value.
int32_t cores() { return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency())); }

std::string counts_text(const BatchCounts& counts) {
    return std::to_string(counts.total()) + " files: " + std::to_string(counts.passed) + " passed, " +
           std::to_string(counts.failed) + " failed, " + std::to_string(counts.errors) + " could not be read, " +
           std::to_string(counts.missing) + " missing";
}

// A missing row counts like a failed check, so a batch that is merged before it is complete does
// not exit with 0.
int verdict_status(const BatchCounts& counts) {
    return counts.failed + counts.errors + counts.missing > 0 ? EXIT_CHECK_FAILED : 0;
}

// A row that is already there for the same file and job, where the file looks unchanged.
bool looks_done(const BatchPlan& plan, const std::string& file) {
    const std::optional<nlohmann::ordered_json> row = read_row(plan.folder, file, plan.job_digest);
    const FileStamp stamp = file_stamp(file);
    // A stamp with a negative size is refused first, so the default of -2 for a row without a size
    // cannot match by accident. Size and modification time must both agree.
    return row && stamp.size >= 0 && row->value("size", int64_t{-2}) == stamp.size &&
           row->value("modified_ns", int64_t{0}) == stamp.modified_ns;
}

// Reads the plan back from the folder instead of taking it as an argument, so the merge job, which
// knows only the folder, and the end of a local run share one path. The plan must therefore be on
// disk before this is called.
int merge(const std::string& folder) {
    Result<BatchPlan> plan = read_plan(folder);
    if (!plan.ok()) return failed(plan.error());
    Result<BatchCounts> counts = merge_batch(plan.value());
    if (!counts.ok()) return failed(counts.error());
    say(folder + "/report.html: " + counts_text(counts.value()));
    return verdict_status(counts.value());
}

// Writes nothing into the folder and returns 0 whatever the verdicts are; only an unreadable plan
// is a failure. Rows are counted afresh on each call, so it can be asked while tasks are running.
int status(const std::string& folder) {
    Result<BatchPlan> plan = read_plan(folder);
    if (!plan.ok()) return failed(plan.error());
    const BatchCounts counts = count_rows(batch_rows(plan.value()));
    // Files checked are the total less the missing ones: 10 files with 3 missing show as 7 of 10.
    std::printf("%s: %lld of %lld files checked (%lld passed, %lld failed, %lld could not be read)\n", folder.c_str(),
                static_cast<long long>(counts.total() - counts.missing), static_cast<long long>(counts.total()),
                static_cast<long long>(counts.passed), static_cast<long long>(counts.failed),
                static_cast<long long>(counts.errors));
    if (const std::string slurm = slurm_progress(plan.value()); !slurm.empty()) std::printf("%s\n", slurm.c_str());
    // merge_batch writes report.html after the JSON and CSV files, which makes it the one to look
    // for.
    const bool merged = fs::exists(fs::path(folder) / "report.html");
    std::printf("report: %s\n", merged ? (folder + "/report.html").c_str() : "not merged yet");
    return 0;
}

// Runs one entry of the plan's task list, found by its index, in a process that shares only the
// report folder with the one that made the plan.
int task(const std::string& folder, size_t index, int32_t threads) {
    Result<BatchPlan> plan = read_plan(folder);
    if (!plan.ok()) return failed(plan.error());
    const StopToken stop = stop_signal_token();
    // Under Slurm the task has the CPUs it was given.
    if (const char* slurm_cpus = std::getenv("SLURM_CPUS_PER_TASK"); slurm_cpus != nullptr && threads == 0) {
        // A --threads value wins, since 0 can only mean that the option was not given. atoi
        // returns 0 for text that is no number, which is raised to 1.
        threads = std::max(1, std::atoi(slurm_cpus));
    }
    const Status ran = run_task(plan.value(), index, std::max(threads, 1), stop);
    // Asked before the task's own result, so an interrupted task reports its signal and not a
    // plain failure: SIGTERM, 15, gives 143.
    if (stop.stop_requested()) return 128 + stop.reason();
    if (!ran.ok()) return failed(ran.error());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // With SIGPIPE ignored, writing to a closed pipe returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    install_stop_signals();

    CLI::App app{DESCRIPTION, "vistrace-batch"};
    app.get_formatter()->column_width(34);
    app.set_version_flag("--version", "vistrace-batch " VISTRACE_VERSION "\n" VISTRACE_COPYRIGHT,
                         "print the version and exit");
    std::vector<std::string> names;
    std::string folder, job_file, limits, partition, status_folder, merge_folder;
    // Zero stands for "not given" in jobs, threads, max_running and files_per_task; the range
    // checks below refuse a 0 typed by the user, so the two cannot be confused.
    int32_t jobs = 0, threads = 0, cpus_per_task = 1;
    int64_t max_running = 0, files_per_task = 0;
    bool slurm = false;
    std::vector<std::string> task_arguments;
    app.add_option("inputs", names, "video files, folders (searched to any depth) and .txt lists of paths");
    app.add_option("-o,--output", folder, "the report folder, REPORT_DIR (made when missing)")->type_name("REPORT_DIR");
    app.add_option("--job", job_file, "a job file (vistrace-render --print-job) whose settings every file is "
                                      "checked with; its input and outputs are the batch's own")
        ->type_name("FILE");
    app.add_option("--limits", limits, "r103, nominal or a house file (default: the job's, else r103)")
        ->type_name("r103|nominal|FILE");
    std::string report_frames;
    app.add_option("--report-frames", report_frames, "whose figures each file's report lists: all, failing or "
                                                     "none (default: the job's, else all)")
        ->check(CLI::IsMember({"all", "failing", "none"}));
    app.add_option("--jobs", jobs, "files checked at once on this machine (default: the machine's cores)")
        ->check(CLI::Range(1, 4096));
    app.add_option("--threads", threads, "threads of each file's run (default: the cores shared among --jobs; "
                                         "under Slurm the task's CPUs)")
        ->check(CLI::Range(1, 256));
    const char* slurm_group = "Slurm";
    app.add_flag("--slurm", slurm, "submit a job array and a merge job depending on it, and return at once")
        ->group(slurm_group);
    app.add_option("--partition", partition, "the partition to submit to")->type_name("NAME")->group(slurm_group);
    app.add_option("--max-running", max_running, "tasks of the array running at once (%N)")
        ->check(CLI::Range(int64_t{1}, int64_t{INT32_MAX}))
        ->group(slurm_group);
    app.add_option("--files-per-task", files_per_task,
                   "files each task checks (default: one, or as many as keep the array within MaxArraySize)")
        ->check(CLI::Range(int64_t{1}, int64_t{INT32_MAX}))
        ->group(slurm_group);
    app.add_option("--cpus-per-task", cpus_per_task, "CPUs each task asks for, its threads")
        ->check(CLI::Range(1, 256))
        ->group(slurm_group);
    app.add_option("--status", status_folder, "show how far the batch in REPORT_DIR is, and exit")
        ->type_name("REPORT_DIR");
    app.add_option("--merge", merge_folder, "write the merged report of REPORT_DIR from the rows there (what the "
                                            "merge job runs)")
        ->type_name("REPORT_DIR");
    app.add_option("--task", task_arguments, "check the files of task N of REPORT_DIR (what a worker runs)")
        ->expected(2)
        ->type_name("REPORT_DIR N");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        // exit prints the help, the version or the error, and returns 0 for the first two. The
        // library's other codes are folded into the one usage status.
        return code == 0 ? 0 : EXIT_USAGE;
    }

    // These three modes work on an existing report folder and need no inputs, so they are handled
    // before the check for names. If several are given, --status goes first, then --merge.
    if (!status_folder.empty()) return status(status_folder);
    if (!merge_folder.empty()) return merge(merge_folder);
    if (!task_arguments.empty()) {
        // stoul throws for text that is no number or is too large, which ends as a usage error.
        try {
            return task(task_arguments[0], std::stoul(task_arguments[1]), threads);
        } catch (const std::exception&) {
            return failed("--task " + task_arguments[1] + ": expected a task number", EXIT_USAGE);
        }
    }
    if (names.empty() || folder.empty()) {
        return failed("name the videos (files, folders or lists) and -o REPORT_DIR\nRun vistrace-batch --help for "
                      "the options.",
                      EXIT_USAGE);
    }

    BatchPlan plan;
    if (!job_file.empty()) {
        Result<RenderJob> job = RenderJob::read_file(job_file);
        if (!job.ok()) return failed(job.error(), EXIT_USAGE);
        // The job file is the base that the options below override; without one, the job keeps its
        // default settings.
        plan.job = job.value();
        if (!plan.job.output.empty() || !plan.job.stats.empty()) {
            say("notice: " + job_file + ": the job's image output and statistics are left out; a batch writes "
                "each file's QC report");
        }
    }
    if (!limits.empty()) plan.job.limits = limits;
    if (!report_frames.empty()) {
        plan.job.qc_frames = report_frames == "none"      ? QcFrames::None
                             : report_frames == "failing" ? QcFrames::Failing
                                                          : QcFrames::All;
    }
    // Comes after both sources of limits, so the order is --limits, then the job file's, then
    // r103. Past this line the optional holds a value and may be dereferenced.
    if (!plan.job.limits) plan.job.limits = "r103";
    // A house file is read by workers that may run elsewhere.
    if (*plan.job.limits != "r103" && *plan.job.limits != "nominal") {
        // Loaded only to refuse a bad file before anything is written; the result is dropped and
        // the plan carries the path.
        const Result<QcLimits> house = limits_named(*plan.job.limits);
        if (!house.ok()) return failed(house.error(), EXIT_USAGE);
        plan.job.limits = fs::absolute(*plan.job.limits).lexically_normal().string();
    }
    // What belongs to a single run is cleared before the digest is taken, so that inputs and
    // outputs named in a job file do not set apart two batches with the same settings.
    plan.job.input.clear();
    plan.job.output.clear();
    plan.job.stats.clear();
    plan.job.report.clear();
    plan.job.summary = false;
    Result<std::vector<std::string>> files = batch_inputs(names);
    if (!files.ok()) return failed(files.error(), EXIT_USAGE);
    if (files.value().empty()) return failed("no video file found in what was named", EXIT_USAGE);
    // Made absolute because a worker may start in another working directory.
    plan.folder = fs::absolute(folder).lexically_normal().string();
    plan.job_digest = job_digest(plan.job);
    plan.files = std::move(files.value());

    // Holds positions in plan.files, not paths, and the tasks are cut from it, so the order of
    // plan.files must not change from here on.
    std::vector<size_t> pending;
    for (size_t i = 0; i < plan.files.size(); ++i) {
        if (!looks_done(plan, plan.files[i])) pending.push_back(i);
    }
    size_t chunk = 1;
    if (slurm) {
        const auto most_tasks = static_cast<size_t>(slurm_max_array_size());
        // Rounds up, so the default fits the array limit: 2500 pending files with a limit of 1000
        // give (2500 + 999) / 1000 = 3 files a task and 834 tasks. With nothing pending, the chunk
        // stays at 1.
        chunk = files_per_task > 0 ? static_cast<size_t>(files_per_task)
                                   : std::max<size_t>(1, (pending.size() + most_tasks - 1) / most_tasks);
    }
    for (size_t i = 0; i < pending.size(); i += chunk) {
        // The last task takes what is left: 5 pending files in chunks of 2 make tasks of 2, 2 and
        // 1.
        plan.tasks.emplace_back(pending.begin() + static_cast<std::ptrdiff_t>(i),
                                pending.begin() + static_cast<std::ptrdiff_t>(std::min(pending.size(), i + chunk)));
    }
    // Only a --files-per-task that is too small leads here, as the default chunk was sized to fit.
    if (slurm && plan.tasks.size() > static_cast<size_t>(slurm_max_array_size())) {
        return failed(std::to_string(plan.tasks.size()) + " tasks are more than the cluster's MaxArraySize; give a "
                      "larger --files-per-task", EXIT_USAGE);
    }
    // Must come before any task or merge, since both read the plan from the folder. It is written
    // even when nothing is pending, because the merge still needs it.
    if (const Status written = write_plan(plan); !written.ok()) return failed(written.error());
    say(std::to_string(plan.files.size()) + " files, " + std::to_string(pending.size()) + " to check" +
        (pending.size() < plan.files.size() ? " (the others have their result)" : ""));

    if (slurm) {
        // With no task there is no array for a merge job to wait on, so the merge is done here,
        // and the exit status then gives the verdict, not just that jobs were submitted.
        if (plan.tasks.empty()) return merge(plan.folder);
        SlurmRequest request{this_program(), std::nullopt, std::nullopt, cpus_per_task};
        // The partition and the running limit stay unset unless given, so the request can tell "no
        // choice" from a value.
        if (!partition.empty()) request.partition = partition;
        if (max_running > 0) request.max_running = max_running;
        if (const Status submitted = submit_to_slurm(plan, request); !submitted.ok()) return failed(submitted.error());
        // Submitting fills in the numbers of the array and merge jobs; the second write stores
        // them so that a later --status can ask Slurm about them.
        if (const Status written = write_plan(plan); !written.ok()) return failed(written.error());
        // The two job numbers go to stdout, one a line, array first, where a script can read them
        // apart from the message on stderr.
        std::printf("%s\n%s\n", plan.slurm_array->c_str(), plan.slurm_merge->c_str());
        say("submitted array " + *plan.slurm_array + " (" + std::to_string(plan.tasks.size()) + " tasks) and merge " +
            *plan.slurm_merge + "; vistrace-batch --status " + plan.folder + " shows progress");
        return 0;
    }

    LocalRun run;
    run.executable = this_program();
    run.jobs = jobs > 0 ? jobs : cores();
    // Shares the cores among the files: 16 cores with --jobs 4 give 4 threads each. Without
    // --jobs, it is 16 files with 1 thread each. With --jobs 32 the division gives 0, which is
    // raised to 1.
    run.threads_per_file = threads > 0 ? threads : std::max(1, cores() / run.jobs);
    // Progress is shown only when stderr is a terminal, which keeps it out of log files.
    run.progress = ::isatty(STDERR_FILENO) != 0;
    int stopped_by = 0;
    const Result<int64_t> ran = run_locally(plan, run, stopped_by);
    if (!ran.ok()) return failed(ran.error());
    // A stopped run returns without merging, so a report from an earlier run stays as it was. The
    // run's own errors are looked at first.
    if (stopped_by != 0) {
        say(std::string("stopped by ") + signal_name(stopped_by) + "; the files checked so far keep their rows, and the same "
            "command goes on from there");
        return 128 + stopped_by;
    }
    // Failed workers do not end the batch. Files they left without a row are merged as missing,
    // which makes the exit status EXIT_CHECK_FAILED.
    if (ran.value() > 0) say(std::to_string(ran.value()) + " workers failed; their messages are above");
    return merge(plan.folder);
}
