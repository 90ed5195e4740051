#include "render/compose/side_by_side.h"

#include <algorithm>

#include "host/filter_settings.h"
#include "render/base/fit_frame.h"
#include "scope/scope_settings.h"

namespace vistrace {

void compose_side_by_side(const HostFrame& picture, const HostFrame& monitor, bool below, HostFrame& composed) {
    const int32_t width = picture.width(), height = picture.height();
    fit_frame(composed, below ? width : 2 * width, below ? 2 * height : height);
    for (int32_t y = 0; y < height; ++y) {
        std::copy_n(&picture.at(0, y), width, &composed.at(0, y));
        YcPixel* monitor_row = below ? &composed.at(0, height + y) : &composed.at(width, y);
        std::copy_n(&monitor.at(0, y), width, monitor_row);
    }
}

Status SideBySideOutput::see(int32_t number, const HostFrame& picture) {
    fit_frame(marked_, picture.width(), picture.height());
    fit_frame(spare_, picture.width(), picture.height());
    marked_.copy_picture_from(picture.data(), picture.stride());
    const int32_t position = host_.check(CHECK_POSITION);
    host_.set_check(CHECK_POSITION, 1);
    const EmulatedHost::Outcome outcome = host_.process(number, marked_, spare_);
    host_.set_check(CHECK_POSITION, position);
    marked_result_ = outcome.result_in_temp ? &spare_ : &marked_;
    return Done{};
}

Status SideBySideOutput::write(int32_t number, const HostFrame& monitor) {
    compose_side_by_side(*marked_result_, monitor, is_on(host_.check(CHECK_VERTICAL)), composed_);
    return output_.write_taking(number, composed_);
}

}  // namespace vistrace
