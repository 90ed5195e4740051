#include "render/pipeline/progress.h"

#include <unistd.h>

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
    if (now - last_print_ < REDRAW_INTERVAL) return;
    last_print_ = now;
    print();
}

void Progress::finish() {
    if (!shown_) return;
    print();
    std::fputc('\n', stderr);
}

void Progress::print() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double fps = seconds > 0.0 ? static_cast<double>(done_) / seconds : 0.0;
    if (total_) {
        std::fprintf(stderr, "\rframe %lld of %lld, %.1f fps ", static_cast<long long>(done_),
                     static_cast<long long>(*total_), fps);
    } else {
        std::fprintf(stderr, "\rframe %lld, %.1f fps ", static_cast<long long>(done_), fps);
    }
    std::fflush(stderr);
}

bool progress_wanted(bool quiet) { return !quiet && isatty(STDERR_FILENO) == 1; }

}  // namespace vistrace
