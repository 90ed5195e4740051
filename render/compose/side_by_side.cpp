#include "render/compose/side_by_side.h"

#include <algorithm>

#include "render/base/fit_frame.h"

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

Status SideBySideOutput::write(int32_t number, const HostFrame& monitor) {
    compose_side_by_side(marked_(), monitor, below_, composed_);
    return output_.write_taking(number, composed_);
}

}  // namespace vistrace
