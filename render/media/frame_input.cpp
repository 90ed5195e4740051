#include "render/media/frame_input.h"

namespace vistrace {

Result<int64_t> FrameInput::skip_to(int64_t count, const StopToken& stop) {
    int64_t passed = 0;
    while (passed < count) {
        if (stop.stop_requested()) return Failure{name() + ": stopped"};
        Result<bool> skipped = skip();
        if (!skipped.ok()) return Failure{skipped.error()};
        if (!skipped.value()) break;
        ++passed;
    }
    return passed;
}

Status FrameInput::seek(int64_t) { return Failure{name() + ": cannot go to a frame out of order"}; }

}  // namespace vistrace
