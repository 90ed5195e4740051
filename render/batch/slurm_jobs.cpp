/*
 * Submits a batch to Slurm and reports on it by running Slurm's command-line tools and reading
 * their text. command_output runs each tool and hands back its standard output only after exit
 * status 0. submit_to_slurm queues one array element per task and then a merge job that waits for
 * the array; it sets both job ids in the plan in memory, and slurm_progress needs them later, so
 * the caller has to store the plan again. Tasks are given just the folder and their number, so the
 * plan and its logs folder must exist before submission.
 */
#include "render/batch/slurm_jobs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

extern char** environ;

namespace vistrace {

namespace {

namespace fs = std::filesystem;

// Single-quoted for the shell of sbatch --wrap.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    // Inside single quotes only the quote itself is special, so it closes the string, adds an
    // escaped quote and opens it again: a'b becomes 'a'\''b'.
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Cuts only at the end. Through job_id both "4021\n" and "4021;main\n" come out as "4021".
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
}

// sbatch --parsable prints "id" or "id;cluster".
std::string job_id(const std::string& output) { return trimmed(output.substr(0, output.find(';'))); }

// Returns when the last write end of the pipe is closed. A read error also ends it, with the text
// read so far.
std::string read_all(int descriptor) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

}  // namespace

// Starts the program through PATH with no shell between, so arguments need no quoting here. The
// list must hold at least the program's name.
Result<std::string> command_output(const std::vector<std::string>& arguments) {
    int out[2], err[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies that dup2 makes
    // on 1 and 2 lack the flag and stay open.
    if (::pipe2(out, O_CLOEXEC) != 0) return Failure{"cannot make a pipe: " + std::string(std::strerror(errno))};
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return Failure{"cannot make a pipe: " + std::string(std::strerror(errno))};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // With /dev/null as its input, a command that asks something gets end of file and does not
    // wait on the terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    // This process's write ends are closed next, since read_all would otherwise wait for an end of
    // file that its own open copies hold back.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return Failure{arguments[0] + ": cannot run: " + std::strerror(spawned)};
    }
    // Slurm's commands print little: standard output is read first, then standard error.
    const std::string output = read_all(out[0]);
    const std::string errors = read_all(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return Failure{arguments[0] + " failed: " + trimmed(errors.empty() ? output : errors)};
    }
    return output;
}

// Falls back to 1001, Slurm's default, when the setting cannot be read. The value is one above the
// highest index, so 1001 allows indices 0 to 1000.
int64_t slurm_max_array_size() {
    const Result<std::string> config = command_output({"scontrol", "show", "config"});
    if (!config.ok()) return 1001;
    const size_t at = config.value().find("MaxArraySize");
    if (at == std::string::npos) return 1001;
    const size_t equals = config.value().find('=', at);
    try {
        // stoll skips the blanks after the equals sign and stops at the line's end. A value of 0
        // is raised to 1.
        return std::max<int64_t>(1, std::stoll(config.value().substr(equals + 1)));
    } catch (const std::exception&) {
        return 1001;
    }
}

Status submit_to_slurm(BatchPlan& plan, const SlurmRequest& request) {
    const std::string logs = (fs::path(plan.folder) / "logs").string();
    std::vector<std::string> array = {"sbatch", "--parsable", "--job-name=vistrace-qc", "--requeue",
                                      "--cpus-per-task=" + std::to_string(request.cpus_per_task),
                                      "--output=" + logs + "/task-%A_%a.log"};
    // 12 tasks with at most 4 running give "--array=0-11%4". The plan must have a task, as size()
    // - 1 wraps around for none.
    std::string range = "--array=0-" + std::to_string(plan.tasks.size() - 1);
    if (request.max_running) range += "%" + std::to_string(*request.max_running);
    array.push_back(range);
    if (request.partition) array.push_back("--partition=" + *request.partition);
    // The index stays outside shell_quoted because the shell on the node has to expand it. exec
    // replaces that shell with the worker, so signals sent to the process reach the worker itself.
    array.push_back("--wrap=exec " + shell_quoted(request.executable) + " --task " + shell_quoted(plan.folder) +
                    " \"$SLURM_ARRAY_TASK_ID\"");
    const Result<std::string> submitted = command_output(array);
    if (!submitted.ok()) return Failure{submitted.error()};
    plan.slurm_array = job_id(submitted.value());

    // afterany lets the merge start once the whole array has ended, whatever the exit statuses, so
    // failed tasks still end up in a report.
    std::vector<std::string> merge = {"sbatch", "--parsable", "--job-name=vistrace-qc-merge",
                                      "--dependency=afterany:" + *plan.slurm_array,
                                      "--output=" + logs + "/merge-%j.log"};
    if (request.partition) merge.push_back("--partition=" + *request.partition);
    merge.push_back("--wrap=exec " + shell_quoted(request.executable) + " --merge " + shell_quoted(plan.folder));
    const Result<std::string> merged = command_output(merge);
    // Without its merge job the array is cancelled and its id cleared, so the plan does not pass
    // for submitted. The merge's error is returned, whatever scancel says.
    if (!merged.ok()) {
        (void)command_output({"scancel", *plan.slurm_array});
        plan.slurm_array.reset();
        return Failure{merged.error()};
    }
    plan.slurm_merge = job_id(merged.value());
    return Done{};
}

// Gives an empty text for a batch that was not submitted, and puts a squeue failure into the text.
std::string slurm_progress(const BatchPlan& plan) {
    if (!plan.slurm_array) return "";
    // --array prints a line per element, and %F gives the array's id for each of them, so elements
    // can be counted by state.
    const Result<std::string> queue = command_output(
        {"squeue", "--noheader", "--array", "--jobs=" + *plan.slurm_array + "," + plan.slurm_merge.value_or(""),
         "--format=%F %T"});
    if (!queue.ok()) return "Slurm: " + queue.error();
    std::map<std::string, int64_t> array_states;
    // Stands unless squeue lists the merge job, which it no longer does some time after the job
    // has finished.
    std::string merge_state = "ended";
    size_t start = 0;
    const std::string& text = queue.value();
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string job = line.substr(0, space), state = line.substr(space + 1);
        if (job == plan.slurm_merge) merge_state = state;
        else ++array_states[state];
    }
    // Reads like "Slurm array 4021: 10 PENDING, 2 RUNNING; merge 4022: PENDING", with the states
    // in the map's alphabetical order.
    std::string line = "Slurm array " + *plan.slurm_array + ": ";
    if (array_states.empty()) line += "no task queued or running";
    bool first = true;
    for (const auto& [state, count] : array_states) {
        line += (first ? "" : ", ") + std::to_string(count) + " " + state;
        first = false;
    }
    return line + "; merge " + plan.slurm_merge.value_or("?") + ": " + merge_state;
}

}  // namespace vistrace
