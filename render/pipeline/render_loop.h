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
//
// The plug-in keeps nothing from one frame to the next, so frames can be
// traced by several instances side by side: frame k of the selection goes to
// lane k modulo the lane count, each lane on a thread of its own, and the
// results are delivered and written in frame order. One lane runs on the
// calling thread.

#include <cstdint>
#include <vector>

#include "emuhost/emulated_host.h"
#include "render/base/frame_range.h"
#include "render/base/result.h"
#include "render/base/stop_token.h"
#include "render/media/frame_input.h"
#include "render/media/frame_output.h"
#include "render/pipeline/frame_tap.h"
#include "render/pipeline/lane_tracer.h"
#include "render/pipeline/progress.h"

namespace vistrace {

struct RenderedFrames {
    int64_t written = 0;
    int64_t last = -1;  // the number of the last frame written
};

// Returns the frames written. A frame the material lacks (damage) is
// passed over, and the numbers of the frames after it stay theirs. A stop
// request ends the run at the next frame boundary, as a failure; so does the
// first failure in frame order of a tap or the output. `ordered_taps` see
// each frame in frame order on the calling thread, before the lane's taps.
Result<RenderedFrames> render_frames(FrameInput& input, FrameOutput& output, const std::vector<PluginLane>& lanes,
                                     const FrameRange& frames, Progress& progress, const StopToken& stop,
                                     const std::vector<FrameTap*>& ordered_taps = {});

// The same on one instance, on the calling thread.
inline Result<RenderedFrames> render_frames(FrameInput& input, FrameOutput& output, EmulatedHost& host,
                                            const FrameRange& frames, Progress& progress, const StopToken& stop,
                                            const std::vector<FrameTap*>& taps = {}) {
    return render_frames(input, output, {PluginLane{&host, taps}}, frames, progress, stop);
}

}  // namespace vistrace
