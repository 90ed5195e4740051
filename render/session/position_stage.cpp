#include "render/session/position_stage.h"

#include <utility>

#include "host/filter_settings.h"
#include "render/base/fit_frame.h"
#include "render/qc/band_report.h"

namespace vistrace {

void PositionStage::mark(int32_t number) {
    HostFrame& edit = marked_result_ == &marked_ ? marked_ : spare_;
    HostFrame& temp = marked_result_ == &marked_ ? spare_ : marked_;
    const EmulatedHost::Outcome outcome = host_.process(number, edit, temp);
    marked_result_ = outcome.result_in_temp ? &temp : &edit;
}

Status PositionStage::see(const FrameFacts& facts, const HostFrame& picture) {
    const auto number = static_cast<int32_t>(facts.number);
    fit_frame(marked_, picture.width(), picture.height());
    fit_frame(spare_, picture.width(), picture.height());
    marked_.copy_picture_from(picture.data(), picture.stride());
    marked_result_ = &marked_;
    const int32_t position = host_.check(CHECK_POSITION);
    host_.set_check(CHECK_POSITION, 1);
    const ScopeSettings settings = host_scope_settings(host_, picture.width(), picture.height());
    if (settings.line_count <= MAX_INVERTED_LINES) {
        mark(number);
    } else {
        // The band's first and last lines, each as a band of one line.
        const int32_t start_track = host_band_request(host_).start_track;
        const int32_t start = host_.track(start_track), width = host_.track(TRACK_WIDTH);
        host_.set_track(TRACK_WIDTH, 1);
        for (const int32_t line : {settings.first_line, settings.first_line + settings.line_count - 1}) {
            host_.set_track(start_track, line);
            mark(number);
        }
        host_.set_track(start_track, start);
        host_.set_track(TRACK_WIDTH, width);
    }
    host_.set_check(CHECK_POSITION, position);
    return Done{};
}

Status PositionStage::deliver(int32_t) {
    if (delivered_ != nullptr) *delivered_ = marked_result_;
    return Done{};
}

}  // namespace vistrace
