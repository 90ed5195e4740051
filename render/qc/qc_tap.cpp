/*
 * Checks a picture in two steps that share one slot. QcTap::see measures it and keeps the figures
 * in measured_ and the luma in luma_; QcTap::deliver passes both to QcSequence, which adds the
 * difference from the picture before and feeds the run. A second see before deliver would
 * overwrite the first frame's figures.
 */
#include "render/qc/qc_tap.h"

#include "render/qc/band_report.h"
#include "render/qc/band_statistics.h"

namespace vistrace {

void QcSequence::add(const FrameFacts& facts, FrameLevels levels, const MeasuredArea& area,
                     std::vector<int16_t>& luma, const QcSettings& settings) {
    // False for the first frame and after a gap: with 7 added last, 8 follows but 9 does not.
    const bool follows = previous_ && *previous_ + 1 == facts.number;
    levels.difference = history_.next(luma, area, follows);
    run_.add(facts, levels);
    previous_ = facts.number;
    settings_ = settings;
}

Status QcTap::see(const FrameFacts& facts, const HostFrame& picture) {
    const ScopeSettings settings = host_scope_settings(host_, picture.width(), picture.height());
    Measured measured{facts, {}, MeasuredArea{0, 0, picture.width(), picture.height()}, {}};
    measured.settings.area = qc_area_name(area_);
    measured.settings.layout = family_name(settings.family());
    measured.settings.orientation = orientation_name(settings.vertical());
    measured.settings.first_line = settings.first_line;
    measured.settings.line_count = settings.line_count;
    MeasuredArea& area = measured.area;
    if (area_ == QcArea::Band) {
        if (settings.vertical()) {
            area.x0 = settings.first_line;
            area.x1 = settings.first_line + settings.line_count;
        } else {
            area.y0 = settings.first_line;
            area.y1 = settings.first_line + settings.line_count;
        }
    }
    measured.levels = levels_.measure(picture, area, luma_);
    measured_ = std::move(measured);
    return Done{};
}

Status QcTap::deliver(int32_t) {
    if (!measured_) return Done{};
    sequence_.add(measured_->facts, measured_->levels, measured_->area, luma_, measured_->settings);
    // Emptied so that a repeated deliver cannot count the frame twice.
    measured_.reset();
    return Done{};
}

}  // namespace vistrace
