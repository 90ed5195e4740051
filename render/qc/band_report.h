#pragma once
// Measures the band of every frame the plug-in processes, with the host's
// current settings, and hands the figures to the statistics file, the run
// summary and the HTML report's series, whichever were asked for. Each
// plug-in instance has its own report; the figures go on in frame order, as
// the loop delivers them.

#include <optional>

#include "emuhost/emulated_host.h"
#include "render/qc/band_light.h"
#include "render/pipeline/frame_tap.h"
#include "render/qc/band_series.h"
#include "render/qc/run_summary.h"
#include "render/qc/stats_writer.h"
#include "scope/measured_band.h"
#include "scope/scope_settings.h"

namespace vistrace {

// The settings the plug-in decodes from the host's current values for a
// picture of width x height.
ScopeSettings host_scope_settings(const EmulatedHost& host, int32_t width, int32_t height);
// The band the host's current values ask for.
BandRequest host_band_request(const EmulatedHost& host);

class BandReport final : public FrameTap {
public:
    // `stats`, `summary` and `series` may be null; each, when given, outlives the report.
    // `light`, when given, measures the band's light too.
    BandReport(const EmulatedHost& host, LevelMapping levels, StatsWriter* stats, RunSummary* summary,
               BandSeries* series = nullptr, std::optional<LightMeter> light = std::nullopt)
        : host_(host), levels_(levels), stats_(stats), summary_(summary), series_(series), light_(std::move(light)) {}

    Status see(const FrameFacts& facts, const HostFrame& picture) override;
    Status deliver(int32_t number) override;

private:
    const EmulatedHost& host_;
    LevelMapping levels_;
    StatsWriter* stats_;
    RunSummary* summary_;
    BandSeries* series_;
    std::optional<LightMeter> light_;
    // Seen, not yet delivered.
    std::optional<BandStatistics> measured_;
    FrameFacts measured_facts_;
};

}  // namespace vistrace
