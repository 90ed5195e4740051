/*
 * Marks a private copy of each picture in see() and publishes a pointer to the result in
 * deliver(), so each frame must be delivered before the next is seen.
 */
#include "render/session/position_stage.h"

#include "host/filter_settings.h"
#include "render/base/fit_frame.h"

namespace vistrace {

Status PositionStage::see(const FrameFacts& facts, const HostFrame& picture) {
    const auto number = static_cast<int32_t>(facts.number);
    fit_frame(marked_, picture.width(), picture.height());
    fit_frame(spare_, picture.width(), picture.height());
    marked_.copy_picture_from(picture.data(), picture.stride());
    const int32_t position = host_.check(CHECK_POSITION);
    host_.set_check(CHECK_POSITION, 1);
    const EmulatedHost::Outcome outcome = host_.process(number, marked_, spare_);
    // The host belongs to the caller, so the setting it had goes back before anyone else uses it.
    host_.set_check(CHECK_POSITION, position);
    marked_result_ = outcome.result_in_temp ? &spare_ : &marked_;
    return Done{};
}

Status PositionStage::deliver(int32_t) {
    if (delivered_ != nullptr) *delivered_ = marked_result_;
    return Done{};
}

}  // namespace vistrace
