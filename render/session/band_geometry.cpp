/*
 * Fits the band that the host's settings ask for to the size of the picture: refuses positions and
 * widths the frame does not have, or stretches the band over all lines, and describes the result
 * in words. BandGeometry::see does this again when the picture size changes. band_rows works from
 * a copy of the settings, so it must be called after they are final.
 */
#include "render/session/band_geometry.h"

#include <array>
#include <string>

#include "host/filter_settings.h"
#include "render/qc/band_report.h"
#include "scope/measured_band.h"

namespace vistrace {

Status check_band(const EmulatedHost& host, const BandGiven& given, int32_t width, int32_t height) {
    const BandRequest band = host_band_request(host);
    const bool vertical = band.vertical;
    const int32_t extent = band.extent_of(width, height);
    const char* position = vertical ? "--x" : "--y";
    const char* lines = vertical ? "columns" : "rows";
    const int32_t first = band.first_line;
    const int32_t count = band.line_count;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Only a position that was given is refused. Lines count from 0, so with 576 rows 575 passes
    // and 576 fails.
    if ((vertical ? given.x : given.y) && first >= extent) {
        return Failure{std::string(position) + " " + std::to_string(first) + ": the " + size + " frame has " + lines +
                       " 0.." + std::to_string(extent - 1)};
    }
    // A width equal to the extent is allowed; it covers the frame.
    if (given.width && count > extent) {
        return Failure{"--width " + std::to_string(count) + ": the " + size + " frame has " + std::to_string(extent) +
                       " " + lines + " (--every-line measures them all)"};
    }
    return Done{};
}

Status resolve_band(EmulatedHost& host, const BandGiven& given, bool every_line, int32_t width, int32_t height) {
    if (!every_line) return check_band(host, given, width, height);
    const BandRequest band = host_band_request(host);
    // Start 0 and the full extent as width cover every line; the orientation is left as the host
    // has it.
    host.set_track(band.start_track, 0);
    host.set_track(TRACK_WIDTH, band.extent_of(width, height));
    return Done{};
}

std::string measured_lines(const EmulatedHost& host, int32_t width, int32_t height) {
    const ScopeSettings settings = host_scope_settings(host, width, height);
    const bool vertical = settings.vertical();
    const int32_t extent = vertical ? width : height;
    const std::string kind = vertical ? "column" : "row";
    if (settings.line_count >= extent) return "every " + kind + " (" + std::to_string(extent) + ")";
    const std::string of = " of " + std::to_string(extent);
    if (settings.line_count == 1) return kind + " " + std::to_string(settings.first_line) + of;
    return kind + "s " + std::to_string(settings.first_line) + " to " +
           std::to_string(settings.first_line + settings.line_count - 1) + of;
}

WantedRows band_rows(const EmulatedHost& host, int32_t beyond) {
    // The values as they stand: the rows are asked for on the converters' threads.
    std::array<int32_t, TRACK_COUNT> tracks{};
    std::array<int32_t, CHECK_COUNT> checks{};
    for (int32_t i = 0; i < TRACK_COUNT; ++i) tracks[static_cast<size_t>(i)] = host.track(i);
    for (int32_t i = 0; i < CHECK_COUNT; ++i) checks[static_cast<size_t>(i)] = host.check(i);
    return [tracks, checks, beyond](int32_t width, int32_t height) -> std::optional<RowBand> {
        const MeasuredBand band = measured_band(tracks.data(), checks.data(), width, height);
        // A band of columns crosses every row, so it cannot be narrowed to some of them.
        if (band.vertical) return std::nullopt;
        // `beyond` rows are added on both sides: row 100 alone with 2 beyond gives first row 98
        // and 5 rows. The band is not clamped here, so at row 0 it starts at -2.
        return RowBand{band.first_line - beyond, band.line_count + 2 * beyond};
    };
}

Status BandGeometry::see(const FrameFacts&, const HostFrame& picture) {
    // An unchanged size needs no new work, since the band depends on the picture only through its
    // width and height.
    if (picture.width() == width_ && picture.height() == height_) return Done{};
    width_ = picture.width();
    height_ = picture.height();
    return resolve_band(host_, given_, every_line_, width_, height_);
}

}  // namespace vistrace
