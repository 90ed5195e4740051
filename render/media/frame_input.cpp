#include "render/media/frame_input.h"

#include "render/base/stop_request.h"

namespace vistrace {

Result<int64_t> FrameInput::skip_to(int64_t count) {
    int64_t passed = 0;
    while (passed < count) {
        if (const int signal_number = stop_signal()) return Failure{stopped_message(signal_number)};
        Result<bool> skipped = skip();
        if (!skipped.ok()) return Failure{skipped.error()};
        if (!skipped.value()) break;
        ++passed;
    }
    return passed;
}

}  // namespace vistrace
