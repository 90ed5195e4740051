#include "render/media/pattern/pattern_input.h"

#include "render/base/fit_frame.h"

#include <algorithm>

namespace vistrace {

PatternInput::PatternInput(TestPattern pattern, int32_t width, int32_t height, int64_t length)
    : name_("built-in pattern " + std::string(TEST_PATTERN_NAMES[static_cast<size_t>(pattern)])),
      picture_(HostFrame::with_margin(width, height)), length_(length) {
    draw_test_pattern(pattern, picture_);
    traits_.width = width;
    traits_.height = height;
}

Result<bool> PatternInput::read(HostFrame& frame) {
    if (next_ >= length_) return false;
    fit_frame(frame, picture_.width(), picture_.height());
    frame.copy_picture_from(picture_.data(), picture_.stride());
    ++next_;
    return true;
}

Result<bool> PatternInput::skip() {
    if (next_ >= length_) return false;
    ++next_;
    return true;
}

Status PatternInput::seek(int64_t number) {
    next_ = std::clamp<int64_t>(number, 0, length_);
    return Done{};
}

}  // namespace vistrace
