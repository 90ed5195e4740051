/*
 * Fits the measured band, held in the host's trackbars, to the size of the picture. Depending on
 * every_line, it either checks the position and width against the frame or overwrites them to
 * cover it all. The vertical checkbox decides whether columns or rows count.
 */
#include "render/command_line/band_geometry.h"

#include <string>

#include "scope/scope_settings.h"

namespace vistrace {

// Only values the command line set are judged. On a 720x576 frame with rows measured, --y 576 is
// refused because the last row is 575, while --width 576 passes.
Status check_band(const EmulatedHost& host, const BandGiven& given, int32_t width, int32_t height) {
    const bool vertical = is_on(host.check(CHECK_VERTICAL));
    const int32_t extent = vertical ? width : height;
    const char* position = vertical ? "--x" : "--y";
    const char* lines = vertical ? "columns" : "rows";
    const int32_t first = host.track(vertical ? TRACK_X : TRACK_Y);
    const int32_t count = host.track(TRACK_WIDTH);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if ((vertical ? given.x : given.y) && first >= extent) {
        return Failure{std::string(position) + " " + std::to_string(first) + ": the " + size + " frame has " + lines +
                       " 0.." + std::to_string(extent - 1)};
    }
    if (given.width && count > extent) {
        return Failure{"--width " + std::to_string(count) + ": the " + size + " frame has " + std::to_string(extent) +
                       " " + lines + " (--every-line measures them all)"};
    }
    return Done{};
}

Status resolve_band(EmulatedHost& host, const BandGiven& given, bool every_line, int32_t width, int32_t height) {
    if (!every_line) return check_band(host, given, width, height);
    const bool vertical = is_on(host.check(CHECK_VERTICAL));
    host.set_track(vertical ? TRACK_X : TRACK_Y, 0);
    host.set_track(TRACK_WIDTH, vertical ? width : height);
    return Done{};
}

Status BandGeometry::see(int32_t, const HostFrame& picture) {
    // Work is repeated only when the size changes. The new size is stored before the check, so a
    // failure is returned once and the caller must act on it then.
    if (picture.width() == width_ && picture.height() == height_) return Done{};
    width_ = picture.width();
    height_ = picture.height();
    return resolve_band(host_, given_, every_line_, width_, height_);
}

}  // namespace vistrace
