#pragma once
// A request to stop one run, handed down to its readers, writers, loop and
// outputs instead of a flag of the process, so that two runs share a process
// and one can be cancelled alone. The token only reads an atomic, so a
// signal handler may be what sets it (the command line's stop signals).

#include <atomic>
#include <string>

namespace vistrace {

class StopToken {
public:
    // A token that never asks to stop.
    StopToken() = default;
    // Asks to stop once `*reason` is non-zero; the flag outlives the token.
    explicit StopToken(const std::atomic<int>* reason) : reason_(reason) {}

    bool stop_requested() const { return reason() != 0; }
    // What asked to stop (a signal number for the command line), 0 while nothing has.
    int reason() const { return reason_ == nullptr ? 0 : reason_->load(std::memory_order_relaxed); }

private:
    const std::atomic<int>* reason_ = nullptr;
};

// Owns a flag and hands out tokens on it: a viewer's or a batch worker's way to cancel a run.
class StopSource {
public:
    StopSource() = default;
    StopSource(const StopSource&) = delete;
    StopSource& operator=(const StopSource&) = delete;

    StopToken token() const { return StopToken(&reason_); }
    // `reason` must be non-zero; the first request is the one kept.
    void request_stop(int reason = STOPPED_BY_REQUEST) {
        int none = 0;
        reason_.compare_exchange_strong(none, reason);
    }

    // The reason of a request that came from no signal.
    static constexpr int STOPPED_BY_REQUEST = -1;

private:
    std::atomic<int> reason_{0};
};

static_assert(std::atomic<int>::is_always_lock_free, "read by signal handlers");

}  // namespace vistrace
