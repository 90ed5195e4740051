#pragma once
// The run's stop request: which stop signal (SIGINT, SIGTERM, SIGHUP, ...) asked
// the run to stop. Readers, writers and the render loop ask stop_signal() at
// their boundaries; the command line's handlers (cli/stop_signals.h) make
// the request.

#include <csignal>
#include <string>

namespace vistrace {

// The signals that ask a run to stop: every one whose default action ends the process and that may
// be caught, and the real-time signals besides.
inline constexpr int STOP_SIGNALS[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                                       SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};
// The same with the real-time signals, as a set for signal masks.
sigset_t stop_signal_set();

// The signal that asked the run to stop, 0 while none has.
int stop_signal();
// Records `signal_number` as the request unless one was made before; true
// when this was the first. Safe to call from a signal handler.
bool request_stop(int signal_number);
// "SIGINT", "SIGTERM", "SIGRTMIN+3"; safe to call from a signal handler.
const char* signal_name(int signal_number);
// "stopped by SIGTERM; no output file was made or replaced": the line for a stopped run.
std::string stopped_message(int signal_number);

// Holds the stop signals back for its lifetime, on this thread, so a step
// such as creating and listing a temporary or committing the outputs is not
// cut in two. A signal that arrives meanwhile is handled afterwards.
class StopSignalsHeld {
public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t saved_;  // the thread's mask before
};

}  // namespace vistrace
