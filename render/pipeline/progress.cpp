/*
 * Counts finished frames and redraws one status line on standard error at a limited rate.
 * frame_done() counts and decides whether a redraw is due, and print() derives speed and remaining
 * time from the whole run so far. finish() prints regardless of the interval, so the last line
 * shows the final count.
 */
#include "render/pipeline/progress.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace vistrace {

namespace {

// Redraws at most this often, so printing costs nothing next to rendering.
constexpr std::chrono::milliseconds REDRAW_INTERVAL{250};

}  // namespace

Progress::Progress(bool shown, std::optional<int64_t> total)
    : shown_(shown), total_(total), start_(std::chrono::steady_clock::now()), last_print_(start_) {}

void Progress::frame_done() {
    ++done_;
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // last_print_ begins at the start time, so a run shorter than the interval prints only from
    // finish().
    if (now - last_print_ < REDRAW_INTERVAL) return;
    last_print_ = now;
    print();
}

void Progress::finish() {
    if (!shown_) return;
    print();
    std::fputc('\n', stderr);
}

namespace {

// "0:07" or "1:02:07".
std::string clock_text(double seconds) {
    // Rounding comes before the split, so 59.6 seconds gives 1:00 rather than 0:60.
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

void Progress::print() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double fps = seconds > 0.0 ? static_cast<double>(done_) / seconds : 0.0;
    const std::string elapsed = clock_text(seconds);
    if (total_) {
        // The rest at the speed so far; none before the first frame gives a speed.
        const int64_t left = std::max<int64_t>(*total_ - done_, 0);
        // With 50 of 200 frames done in 10 seconds, fps is 5 and the 150 left give 0:30.
        const std::string estimate = fps > 0.0 ? ", " + clock_text(static_cast<double>(left) / fps) + " left" : "";
        // The carriage return writes over the old line without erasing it; the trailing space
        // covers one leftover character when the text shrinks.
        std::fprintf(stderr, "\rframe %lld of %lld, %.1f fps, %s elapsed%s ", static_cast<long long>(done_),
                     static_cast<long long>(*total_), fps, elapsed.c_str(), estimate.c_str());
    } else {
        std::fprintf(stderr, "\rframe %lld, %.1f fps, %s elapsed ", static_cast<long long>(done_), fps,
                     elapsed.c_str());
    }
    std::fflush(stderr);
}

bool progress_wanted(bool quiet) { return !quiet && isatty(STDERR_FILENO) == 1; }

}  // namespace vistrace
