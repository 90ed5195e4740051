/*
 * Measures each frame's band under the settings the host holds at that moment, then passes the
 * figures to an optional summary and an optional writer.
 */
#include "render/band_report.h"

#include <array>

#include "scope/driver.h"

Status BandReport::see(int32_t number, const HostFrame& picture) {
    std::array<int32_t, TRACK_COUNT> tracks{};
    std::array<int32_t, CHECK_COUNT> checks{};
    for (int32_t i = 0; i < TRACK_COUNT; ++i) tracks[static_cast<size_t>(i)] = host_.track(i);
    for (int32_t i = 0; i < CHECK_COUNT; ++i) checks[static_cast<size_t>(i)] = host_.check(i);
    const ScopeSettings settings =
        decode_scope_settings(tracks.data(), checks.data(), picture.width(), picture.height());
    const BandStatistics band = measure_band(number, picture, settings, levels_);
    if (summary_ != nullptr) summary_->add(band);
    // The summary has already counted this frame when the write fails; the writer's status becomes
    // the result.
    if (stats_ != nullptr) return stats_->write(band);
    return Done{};
}
