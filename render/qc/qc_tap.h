#pragma once
// Measures every frame the plug-in processes for the QC verdict, over the
// whole picture or over the measured band (the lines the plug-in selects
// with the host's current settings). Each plug-in instance measures the
// frames it traces; their figures go on to the run in frame order.

#include <optional>
#include <vector>

#include "emuhost/emulated_host.h"
#include "render/pipeline/frame_tap.h"
#include "render/qc/picture_levels.h"
#include "render/qc/qc_options.h"
#include "render/qc/qc_run.h"

namespace vistrace {

// The run's side, on the loop's thread: frames in order, each compared with the one before.
class QcSequence {
public:
    QcSequence(QcRun& run, const SignalScale& scale) : run_(run), history_(scale) {}
    // `luma` is the measured area's, as PictureLevels::measure gives it; its buffer is taken.
    void add(const FrameFacts& facts, FrameLevels levels, const MeasuredArea& area, std::vector<int16_t>& luma,
             const QcSettings& settings);
    // What the run measured, for the report; the band as the last frame had it.
    const QcSettings& settings() const { return settings_; }

private:
    QcRun& run_;
    LumaHistory history_;
    std::optional<int64_t> previous_;
    QcSettings settings_;
};

class QcTap final : public FrameTap {
public:
    // `host` is the instance's, whose band the frames are measured by.
    QcTap(const EmulatedHost& host, QcArea area, const SignalScale& scale, QcSequence& sequence, const QcLimits& limits)
        : host_(host), area_(area), levels_(scale, limits), sequence_(sequence) {}

    // On the instance's thread.
    Status see(const FrameFacts& facts, const HostFrame& picture) override;
    // In frame order.
    Status deliver(int32_t number) override;

private:
    const EmulatedHost& host_;
    QcArea area_;
    PictureLevels levels_;
    QcSequence& sequence_;
    // The frame measured last, until it is delivered.
    struct Measured {
        FrameFacts facts;
        FrameLevels levels;
        MeasuredArea area;
        QcSettings settings;
    };
    std::optional<Measured> measured_;
    std::vector<int16_t> luma_;
};

}  // namespace vistrace
