#pragma once
// One plug-in instance of the render loop and the frames it traces: the
// taps see the frame, then the instance processes it, on a thread of the
// tracer's own or on the caller's. The tracer holds one frame at a time, so
// what its taps measured stays until the loop delivers it.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "emuhost/emulated_host.h"
#include "emuhost/host_frame.h"
#include "render/base/result.h"
#include "render/media/frame_facts.h"
#include "render/pipeline/frame_tap.h"

namespace vistrace {

// One plug-in instance, with the taps that see, in the order given, each
// frame it traces before it processes the frame. Every lane's host carries
// the same settings and has been initialised.
struct PluginLane {
    EmulatedHost* host;
    std::vector<FrameTap*> taps;
};

class LaneTracer {
public:
    // With `threaded` the lane runs on a thread of its own. The lane's host
    // answers neighbour frames from those handed to start().
    LaneTracer(const PluginLane& lane, bool threaded);
    ~LaneTracer();
    LaneTracer(const LaneTracer&) = delete;
    LaneTracer& operator=(const LaneTracer&) = delete;

    const std::vector<FrameTap*>& taps() const { return lane_.taps; }

    // Starts the frame `facts` describe: either a copy of `original` is traced, or `owned`,
    // a frame no neighbour request reads, is traced in place. `neighbours`
    // are frames `first_neighbour` onwards as the window holds them (null for
    // none); they and `original` stay unchanged until finish() returns.
    void start(const FrameFacts& facts, const HostFrame* original, HostFrame* owned, int32_t first_neighbour,
               std::vector<const HostFrame*> neighbours);
    // Waits for the frame started last: its monitor, or the failure of a tap.
    Result<HostFrame*> finish();

private:
    void trace();
    void run();
    const HostFrame* neighbour(int32_t number) const;

    PluginLane lane_;
    // The frame in hand.
    FrameFacts facts_;
    const HostFrame* original_ = nullptr;
    HostFrame* owned_ = nullptr;
    int32_t first_neighbour_ = 0;
    std::vector<const HostFrame*> neighbours_;
    std::optional<Result<HostFrame*>> traced_;
    HostFrame edit_, temp_;
    // The lane's thread, when it has one.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false, closing_ = false;
    std::thread thread_;
};

}  // namespace vistrace
