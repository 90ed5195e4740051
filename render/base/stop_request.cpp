#include "render/base/stop_request.h"

#include <pthread.h>

#include <atomic>

namespace vistrace {

namespace {

std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written by signal handlers");

}  // namespace

sigset_t stop_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : STOP_SIGNALS) sigaddset(&set, signal_number);
    return set;
}

int stop_signal() { return requested.load(); }

bool request_stop(int signal_number) {
    int none = 0;
    return requested.compare_exchange_strong(none, signal_number);
}

const char* signal_name(int signal_number) {
    switch (signal_number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

std::string stopped_message(int signal_number) {
    return std::string("stopped by ") + signal_name(signal_number) + "; no output file was made or replaced";
}

StopSignalsHeld::StopSignalsHeld() {
    const sigset_t set = stop_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace vistrace
