#pragma once
// One frame of the viewer as the renderer makes it: the picture as the
// plug-in is handed it, the monitor the plug-in draws for the settings and
// the figures of the band, all through the renderer's own loop, so the page
// shows what `vistrace-render FILE --frames N SETTINGS` writes.

#include <cstdint>
#include <memory>
#include <mutex>

#include "emuhost/emulated_host.h"
#include "render/qc/band_statistics.h"
#include "render/view/clip_frames.h"
#include "render/view/view_settings.h"

namespace vistrace {

struct MonitorFrame {
    int64_t number = 0;
    std::shared_ptr<const HostFrame> picture;
    HostFrame monitor;
    BandStatistics figures;
};

// The host colour the renderer's automatic choice gives these settings.
HostColour view_host_colour(const ViewSettings& settings);

class MonitorView {
public:
    MonitorView(ClipFrames& clip, LevelMapping levels);
    ~MonitorView();

    // Frame `number`; a failure names the file and the frame.
    Result<MonitorFrame> render(int64_t number, const ViewSettings& settings);

private:
    ClipFrames& clip_;
    LevelMapping levels_;
    std::mutex lock_;  // the plug-in draws one frame at a time
    EmulatedHost host_;
};

}  // namespace vistrace
