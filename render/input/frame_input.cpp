/*
 * Skips frames one by one and returns how many passed, fewer when the material ends.
 */
#include "render/input/frame_input.h"

Result<int64_t> FrameInput::skip_to(int64_t count) {
    int64_t passed = 0;
    while (passed < count) {
        Result<bool> skipped = skip();
        if (!skipped.ok()) return Failure{skipped.error()};
        if (!skipped.value()) break;
        ++passed;
    }
    return passed;
}
