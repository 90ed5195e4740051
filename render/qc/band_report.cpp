/*
 * Reads the host's current controls and carries a frame's figures from measurement to their
 * receivers. see() decodes the settings for the picture and holds the result, and deliver() passes
 * it on and clears it. There is room for one frame, so a second see() before deliver() replaces
 * the first.
 */
#include "render/qc/band_report.h"

#include <array>

#include "scope/scope_settings.h"

namespace vistrace {

namespace {

struct HostValues {
    std::array<int32_t, TRACK_COUNT> tracks{};
    std::array<int32_t, CHECK_COUNT> checks{};
};

HostValues values_of(const EmulatedHost& host) {
    HostValues values;
    for (int32_t i = 0; i < TRACK_COUNT; ++i) values.tracks[static_cast<size_t>(i)] = host.track(i);
    for (int32_t i = 0; i < CHECK_COUNT; ++i) values.checks[static_cast<size_t>(i)] = host.check(i);
    return values;
}

}  // namespace

ScopeSettings host_scope_settings(const EmulatedHost& host, int32_t width, int32_t height) {
    const HostValues values = values_of(host);
    return decode_scope_settings(values.tracks.data(), values.checks.data(), width, height);
}

BandRequest host_band_request(const EmulatedHost& host) {
    const HostValues values = values_of(host);
    return band_request(values.tracks.data(), values.checks.data());
}

Status BandReport::see(const FrameFacts& facts, const HostFrame& picture) {
    // Decoded anew for every frame, since the control values and the picture size may have
    // changed.
    const ScopeSettings settings = host_scope_settings(host_, picture.width(), picture.height());
    measured_ = measure_band(static_cast<int32_t>(facts.number), picture, settings, levels_);
    if (light_) measured_->light = light_->measure(picture, settings);
    measured_facts_ = facts;
    return Done{};
}

Status BandReport::deliver(int32_t) {
    if (!measured_) return Done{};
    const BandStatistics band = std::move(*measured_);
    // Moving out of an optional leaves it engaged; without the reset a second deliver() would
    // report the same frame again.
    measured_.reset();
    if (summary_ != nullptr) summary_->add(band);
    if (series_ != nullptr) series_->add(band, measured_facts_);
    // Last, because its status is returned: a failed write still leaves the frame in the summary
    // and series.
    if (stats_ != nullptr) return stats_->write(band, measured_facts_);
    return Done{};
}

}  // namespace vistrace
