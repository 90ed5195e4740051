#include "render/cli/stop_signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "render/files/temporary_files.h"

namespace vistrace {

namespace {

// A crash cannot be stopped cleanly, but its temporaries can still go.
constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void write_text(const char* text) {
    // Only write() is allowed here; a short write just shortens the line.
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// The process's one stop request, which the handlers make and every run of the process is handed a token on.
std::atomic<int> requested{0};

void on_stop_signal(int signal_number) {
    int none = 0;
    if (requested.compare_exchange_strong(none, signal_number)) return;
    // The second one: the run did not reach a frame boundary in time.
    temporary_files::remove_all();
    write_text("vistrace-render: stopped at once by a second signal (");
    write_text(signal_name(signal_number));
    write_text("); no output file was made or replaced\n");
    ::_exit(128 + signal_number);
}

void on_fatal_signal(int signal_number) {
    temporary_files::remove_all();
    // SA_RESETHAND restored the default action: the signal, raised again, ends the process as it would have.
    ::raise(signal_number);
}

}  // namespace

void install_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    action.sa_mask = stop_signal_set();  // one handler at a time
    action.sa_flags = 0;                 // no SA_RESTART: a blocked read or write returns to the run
    for (const int signal_number : STOP_SIGNALS) {
        // One ignored when the run started stays ignored: nohup, or SIGINT for a shell's background job.
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &action, nullptr);
    }
    struct sigaction fatal {};
    fatal.sa_handler = on_fatal_signal;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const int signal_number : FATAL_SIGNALS) {
        // Keep a handler someone else (a sanitizer) installed.
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            sigaction(signal_number, &fatal, nullptr);
        }
    }
}

int stop_signal() { return requested.load(); }

StopToken stop_signal_token() { return StopToken(&requested); }

}  // namespace vistrace
