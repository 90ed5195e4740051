#include "render/pipeline/stop_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "render/output/temporary_files.h"

namespace vistrace {

namespace {

// Every signal whose default action ends the process and that a process may catch: each stops the run
// cleanly. (SIGXFSZ is ignored instead, so that a write past the file size limit fails with its reason.)
constexpr int STOP_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,  SIGUSR1, SIGUSR2, SIGALRM,
                                SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};
// A crash cannot be stopped cleanly, but its temporaries can still go.
constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written by signal handlers");

void write_text(const char* text) {
    // Only write() is allowed here; a short write just shortens the line.
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// "TERM" for SIGTERM, "RTMIN+2" for a real-time signal: from a table, so safe in a handler.
void write_name(int signal_number) {
    if (const char* name = ::sigabbrev_np(signal_number)) {
        write_text("SIG");
        write_text(name);
        return;
    }
    const int offset = signal_number - SIGRTMIN;
    char number[] = {static_cast<char>('0' + offset / 10), static_cast<char>('0' + offset % 10), '\0'};
    write_text("SIGRTMIN+");
    write_text(offset < 10 ? number + 1 : number);
}

void on_stop_signal(int signal_number) {
    int none = 0;
    if (requested.compare_exchange_strong(none, signal_number)) return;
    // The second one: the run did not reach a frame boundary in time.
    temporary_files::remove_all();
    write_text("vistrace-render: stopped at once by a second signal (");
    write_name(signal_number);
    write_text("); no output file was made or replaced\n");
    ::_exit(128 + signal_number);
}

void on_fatal_signal(int signal_number) {
    temporary_files::remove_all();
    // SA_RESETHAND restored the default action: the signal, raised again, ends the process as it would have.
    ::raise(signal_number);
}

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : STOP_SIGNALS) sigaddset(&set, signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) sigaddset(&set, signal_number);
    return set;
}

}  // namespace

void install_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    action.sa_mask = stop_set();  // one handler at a time
    action.sa_flags = 0;          // no SA_RESTART: a blocked read or write returns to the run
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (sigismember(&action.sa_mask, signal_number) != 1) continue;
        // One ignored when the run started stays ignored: nohup, or SIGINT for a shell's background job.
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &action, nullptr);
    }
    // Past the file size limit (ulimit -f) a write fails with EFBIG, reported with the file's name.
    std::signal(SIGXFSZ, SIG_IGN);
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

std::string signal_name(int signal_number) {
    if (const char* name = ::sigabbrev_np(signal_number)) return std::string("SIG") + name;
    return "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN);
}

std::string stopped_message(int signal_number) {
    return "stopped by " + signal_name(signal_number) + "; no output file was made or replaced";
}

StopSignalsHeld::StopSignalsHeld() {
    const sigset_t set = stop_set();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace vistrace
