/*
 * Runs a plan's tasks as child processes and keeps up to run.jobs of them alive. The loop fills
 * free places, waits for one child to end, counts it and fills again. A child receives only the
 * folder, task number and thread count, so the plan must be on disk first. Once stop_signal is set
 * no more are started, and the loop drains those still running.
 */
#include "render/batch/local_runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "render/cli/stop_signals.h"

extern char** environ;

namespace vistrace {

namespace {

Result<pid_t> start_worker(const LocalRun& run, const BatchPlan& plan, size_t task) {
    const std::vector<std::string> arguments = {run.executable, "--task", plan.folder, std::to_string(task),
                                                "--threads", std::to_string(run.threads_per_file)};
    // argv points into the strings of arguments, which must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, run.executable.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0) return Failure{run.executable + ": cannot start a worker: " + std::strerror(spawned)};
    return child;
}

}  // namespace

Result<int64_t> run_locally(const BatchPlan& plan, const LocalRun& run, int& stopped_by) {
    std::map<pid_t, size_t> running;
    size_t next = 0, done = 0;
    int64_t failed = 0;
    const size_t total = plan.tasks.size();
    const auto show = [&]() {
        if (run.progress) std::fprintf(stderr, "\rvistrace-batch: %zu of %zu files checked", done, total);
    };
    show();
    while (done < total) {
        while (stop_signal() == 0 && next < total && running.size() < static_cast<size_t>(run.jobs)) {
            Result<pid_t> child = start_worker(run, plan, next);
            if (!child.ok()) {
                // With others still running, a failed start is not fatal: the loop waits for one
                // to end and then tries this task again.
                if (running.empty()) return Failure{child.error()};
                break;
            }
            running.emplace(child.value(), next++);
        }
        if (running.empty()) break;
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended < 0) {
            // After an interruption by some other signal stop_signal() is 0, and kill with 0 sends
            // nothing.
            if (errno != EINTR) return Failure{std::string("waiting for the workers: ") + std::strerror(errno)};
            // A stop signal: the workers of the same terminal have it too; those started apart are told.
            for (const auto& [child, task] : running) ::kill(child, stop_signal());
            continue;
        }
        if (running.erase(ended) == 0) continue;
        ++done;
        // Exit status 143 is 128 + 15, a worker ended by SIGTERM: stopped, not failed. Status 1
        // counts as failed.
        const bool stopped = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) >= 128);
        if (!stopped && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) ++failed;
        show();
    }
    if (run.progress) std::fputc('\n', stderr);
    stopped_by = stop_signal();
    return failed;
}

}  // namespace vistrace
