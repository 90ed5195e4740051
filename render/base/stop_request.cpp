#include "render/base/stop_request.h"

#include <pthread.h>

#include <array>

namespace vistrace {

namespace {

// "SIGRTMIN+0" to "SIGRTMIN+63", made at compile time so a handler can name any of them.
constexpr auto REAL_TIME_NAMES = [] {
    std::array<std::array<char, 16>, 64> names{};
    for (size_t offset = 0; offset < names.size(); ++offset) {
        const char prefix[] = "SIGRTMIN+";
        size_t i = 0;
        for (; prefix[i] != '\0'; ++i) names[offset][i] = prefix[i];
        if (offset >= 10) names[offset][i++] = static_cast<char>('0' + offset / 10);
        names[offset][i] = static_cast<char>('0' + offset % 10);
    }
    return names;
}();

}  // namespace

sigset_t stop_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : STOP_SIGNALS) sigaddset(&set, signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) sigaddset(&set, signal_number);
    return set;
}

const char* signal_name(int signal_number) {
    switch (signal_number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGALRM: return "SIGALRM";
    case SIGXCPU: return "SIGXCPU";
    case SIGVTALRM: return "SIGVTALRM";
    case SIGPROF: return "SIGPROF";
    case SIGPOLL: return "SIGPOLL";
    case SIGPWR: return "SIGPWR";
    case SIGSTKFLT: return "SIGSTKFLT";
    default: break;
    }
    const int offset = signal_number - SIGRTMIN;
    if (offset >= 0 && signal_number <= SIGRTMAX && offset < static_cast<int>(REAL_TIME_NAMES.size())) {
        return REAL_TIME_NAMES[static_cast<size_t>(offset)].data();
    }
    return "a signal";
}

std::string stopped_message(int reason) {
    const std::string by = reason > 0 ? std::string(" by ") + signal_name(reason) : "";
    return "stopped" + by + "; no output file was made or replaced";
}

StopSignalsHeld::StopSignalsHeld() {
    const sigset_t set = stop_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace vistrace
