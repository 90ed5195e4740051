#pragma once
// A one-line report on standard error while frames are rendered: frames done,
// frames per second, the time elapsed, and where the total is known the total
// and an estimate of the time left at the speed so far. Shown only when
// standard error is a terminal.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace vistrace {

class Progress {
public:
    // `shown` false makes every call do nothing.
    Progress(bool shown, std::optional<int64_t> total);
    void frame_done();
    // Prints the final figures and ends the line.
    void finish();

private:
    void print();

    bool shown_;
    std::optional<int64_t> total_;
    int64_t done_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_print_;
};

// Whether progress belongs on standard error: a terminal and not --quiet.
bool progress_wanted(bool quiet);

}  // namespace vistrace
