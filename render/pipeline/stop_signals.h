#pragma once
// SIGINT, SIGTERM and SIGHUP end a run cleanly. The first asks it to stop:
// stop_signal() turns non-zero, blocking reads and writes return early
// (EINTR, the handlers do not restart them) and the run stops at the next
// frame boundary, removes its temporaries and exits with 128 + the signal's
// number. A second one ends the process at once from the handler, still
// removing every temporary file, with the same exit code and one line on
// standard error. A crash signal (SIGSEGV, SIGABRT, ...) also removes every
// temporary before the process ends as it would have. A stop signal ignored
// when the process starts (nohup) stays ignored.

#include <csignal>
#include <string>

#include "render/stop_token.h"

namespace vistrace {

// Installs the handlers; call once, before any output is opened.
void install_stop_signals();
// The signal that asked the run to stop, 0 while none has.
int stop_signal();
// A token on the same request, handed down to the run.
StopToken stop_signal_token();
// "SIGINT", "SIGTERM", "SIGHUP".
std::string signal_name(int signal_number);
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
