#pragma once
// The renderer's main loop: reads the material through a window of
// neighbour frames, runs each selected frame through the plug-in and hands
// the result to the output.
//
// For span N the window holds frames n - N to n + N while frame n is
// processed, so output runs N frames behind input and every selected input
// frame gives exactly one output frame. The plug-in sees frame numbers of the
// material; neighbours before its start or past its end are answered as
// none. Frames before the selection are read for the window only.

#include <cstdint>
#include <vector>

#include "emuhost/emulated_host.h"
#include "render/base/frame_range.h"
#include "render/base/result.h"
#include "render/media/frame_input.h"
#include "render/media/frame_output.h"
#include "render/pipeline/frame_tap.h"
#include "render/pipeline/progress.h"
#include "render/base/stop_token.h"

namespace vistrace {

struct RenderedFrames {
    int64_t written = 0;
    int64_t last = -1;  // the number of the last frame written
};

// Returns the frames written. A frame the material lacks (damage) is
// passed over, and the numbers of the frames after it stay theirs. A stop
// request ends the run at the next frame boundary, as a failure. `host`
// carries the settings and has been initialised. Every tap, in the order
// given, sees each selected frame before the plug-in processes it.
Result<RenderedFrames> render_frames(FrameInput& input, FrameOutput& output, EmulatedHost& host, const FrameRange& frames,
                              Progress& progress, const StopToken& stop, const std::vector<FrameTap*>& taps = {});

}  // namespace vistrace
