#pragma once
// Measures every frame the plug-in processes for the QC verdict, over the
// whole picture or over the measured band (the lines the plug-in selects
// with the host's current settings).

#include <optional>

#include "emuhost/emulated_host.h"
#include "render/pipeline/frame_tap.h"
#include "render/qc/picture_levels.h"
#include "render/qc/qc_options.h"
#include "render/qc/qc_run.h"

namespace vistrace {

class QcTap final : public FrameTap {
public:
    QcTap(const EmulatedHost& host, QcArea area, const SignalScale& scale, QcRun& run)
        : host_(host), area_(area), levels_(scale, run.limits()), run_(run) {}

    Status see(const FrameFacts& facts, const HostFrame& picture) override;
    // What the run measured, for the report; the band as the last frame had it.
    QcSettings settings() const;

private:
    const EmulatedHost& host_;
    QcArea area_;
    PictureLevels levels_;
    QcRun& run_;
    std::optional<int64_t> previous_;
    QcSettings settings_;
};

}  // namespace vistrace
