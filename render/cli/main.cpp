// vistrace-render: runs the vistrace plug-in through the emulated host on
// video files, Y4M streams, PNG images or built-in test patterns and writes
// the monitor. main parses the command line into a job and runs it in a
// session; the process's own concerns (signals, standard descriptors, the
// lines on standard error) stay here.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "render/cli/command_line.h"
#include "render/cli/stop_signals.h"
#include "render/session/session.h"

using namespace vistrace;

namespace {

// A standard descriptor the run was started without is taken by /dev/null,
// opened the wrong way round, so no file opened later gets its number (and
// is written as "standard output"), and using it fails as it would have.
void hold_closed_standard_descriptors() {
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != descriptor) ::close(held);
    }
}

void say(const std::string& line) { std::fprintf(stderr, "vistrace-render: %s\n", line.c_str()); }

int stopped(const StopToken& stop) {
    say(stopped_message(stop.reason()));
    return 128 + stop.reason();
}

}  // namespace

int main(int argc, char** argv) {
    hold_closed_standard_descriptors();
    std::ios::sync_with_stdio(false);
    // A closed pipe downstream is reported as a write error, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    install_stop_signals();
    const StopToken stop = stop_signal_token();

    std::variant<CommandLine, int> parsed = parse_command_line(argc, argv);
    if (const int* exit_code = std::get_if<int>(&parsed)) return *exit_code;
    const CommandLine& command_line = std::get<CommandLine>(parsed);
    if (command_line.print_job) {
        std::cout << command_line.job.to_json().dump(2) << '\n' << std::flush;
        return std::cout ? 0 : EXIT_RENDER_FAILED;
    }

    Result<std::unique_ptr<Session>> session = Session::open(command_line.job, say, stop);
    // Opening a FIFO waits for its writer; a stop signal ends that wait.
    if (!session.ok()) {
        if (stop.stop_requested()) return stopped(stop);
        say(session.error());
        return EXIT_RENDER_FAILED;
    }
    const RunOutcome outcome = session.value()->run(stop);
    switch (outcome.end) {
        case RunEnd::Done: break;
        case RunEnd::Stopped: return stopped(stop);
        case RunEnd::Refused: say(outcome.message); return EXIT_USAGE;
        case RunEnd::Failed: say(outcome.message); return EXIT_RENDER_FAILED;
    }
    std::fputs(outcome.summary.c_str(), stderr);
    return outcome.damaged ? EXIT_DAMAGED_INPUT : 0;
}
