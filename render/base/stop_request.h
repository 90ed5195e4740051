#pragma once
// The stop signals (SIGINT, SIGTERM, SIGHUP), their names, and holding them
// back while a step must not be cut in two. Which signal asked the process
// to stop is the command line's (cli/stop_signals.h); a run sees only the
// stop token it is handed (stop_token.h).

#include <csignal>
#include <string>

namespace vistrace {

// The signals that ask a run to stop.
inline constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
// The same as a set, for signal masks.
sigset_t stop_signal_set();

// "SIGINT", "SIGTERM", "SIGHUP"; safe to call from a signal handler.
const char* signal_name(int signal_number);
// "stopped by SIGTERM; no output file was made or replaced": the line for a
// run stopped by `reason` (a signal number; any other reason leaves "by ..." out).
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
