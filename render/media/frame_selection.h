#pragma once
// The frames a --frames selection names in one input: times by the input's
// own timestamps, timecodes by its timecode clock.

#include "render/base/frame_range.h"
#include "render/base/result.h"
#include "render/media/frame_input.h"

namespace vistrace {

Result<FrameRange> resolve_frame_range(const FrameSelection& selection, const FrameInput& input);

}  // namespace vistrace
