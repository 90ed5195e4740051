#include "render/compose/side_by_side.h"

#include <algorithm>

#include "render/base/fit_frame.h"

namespace vistrace {

void compose_side_by_side(const HostFrame& picture, const HostFrame& monitor, bool below, HostFrame& composed) {
    const int32_t width = picture.width(), height = picture.height();
    // A monitor with a margin of its own (a light scale) is larger than the picture; the rest is black.
    const int32_t left = below ? 0 : width, top = below ? height : 0;
    fit_frame(composed, std::max(width, left + monitor.width()), std::max(height, top + monitor.height()));
    for (int32_t y = 0; y < composed.height(); ++y) {
        YcPixel* row = &composed.at(0, y);
        std::fill_n(row, composed.width(), YcPixel{0, 0, 0});
        if (y < height) std::copy_n(&picture.at(0, y), width, row);
        if (y >= top && y - top < monitor.height()) std::copy_n(&monitor.at(0, y - top), monitor.width(), row + left);
    }
}

Status SideBySideOutput::write(int32_t number, const HostFrame& monitor) {
    compose_side_by_side(marked_(), monitor, below_, composed_);
    return output_.write_taking(number, composed_);
}

}  // namespace vistrace
