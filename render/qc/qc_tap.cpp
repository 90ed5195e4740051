#include "render/qc/qc_tap.h"

#include "render/qc/band_report.h"
#include "render/qc/band_statistics.h"

namespace vistrace {

Status QcTap::see(const FrameFacts& facts, const HostFrame& picture) {
    const ScopeSettings settings = host_scope_settings(host_, picture.width(), picture.height());
    settings_.area = qc_area_name(area_);
    settings_.layout = family_name(settings.family());
    settings_.orientation = orientation_name(settings.vertical());
    settings_.first_line = settings.first_line;
    settings_.line_count = settings.line_count;
    MeasuredArea area{0, 0, picture.width(), picture.height()};
    if (area_ == QcArea::Band) {
        if (settings.vertical()) {
            area.x0 = settings.first_line;
            area.x1 = settings.first_line + settings.line_count;
        } else {
            area.y0 = settings.first_line;
            area.y1 = settings.first_line + settings.line_count;
        }
    }
    const bool follows = previous_ && *previous_ + 1 == facts.number;
    run_.add(facts, levels_.measure(picture, area, follows));
    previous_ = facts.number;
    return Done{};
}

QcSettings QcTap::settings() const { return settings_; }

}  // namespace vistrace
