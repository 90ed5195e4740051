/*
 * Builds the mask and the wording for stop requests, and blocks those signals on the calling
 * thread from a StopSignalsHeld's construction to its destruction.
 */
#include "render/base/stop_request.h"

#include <pthread.h>


namespace vistrace {

sigset_t stop_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : STOP_SIGNALS) sigaddset(&set, signal_number);
    return set;
}

const char* signal_name(int signal_number) {
    switch (signal_number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

std::string stopped_message(int reason) {
    const std::string by = reason > 0 ? std::string(" by ") + signal_name(reason) : "";
    return "stopped" + by + "; no output file was made or replaced";
}

StopSignalsHeld::StopSignalsHeld() {
    const sigset_t set = stop_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

// Puts the saved mask back instead of unblocking the set, so an inner holder's end leaves the
// signals blocked for an outer one.
StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace vistrace
