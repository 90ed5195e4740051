#include "render/pipeline/render_loop.h"

#include <algorithm>
#include <memory>

#include "host/filter_settings.h"
#include "render/pipeline/frame_window.h"
#include "scope/measured_band.h"

namespace vistrace {

Result<int64_t> render_frames(FrameInput& input, FrameOutput& output, const std::vector<PluginLane>& lanes,
                              const FrameRange& frames, Progress& progress, const StopToken& stop) {
    const int64_t span = traced_span(lanes.front().host->track(TRACK_SPAN));
    const auto lane_count = static_cast<int64_t>(lanes.size());
    // A single-file output looks one frame ahead, so a second frame is refused
    // before the first is written.
    const int64_t ahead = std::max<int64_t>(span, output.single_frame() ? 1 : 0);
    const int64_t last_needed = frames.last ? *frames.last + span : INT32_MAX;
    // Besides the frames around the one being started, the window keeps those
    // the lanes still trace and their neighbours.
    FrameWindow window(static_cast<int32_t>(span + ahead + lane_count));
    // Declared after the window, so the lanes stop before it goes.
    std::vector<std::unique_ptr<LaneTracer>> tracers;
    for (const PluginLane& lane : lanes) tracers.push_back(std::make_unique<LaneTracer>(lane, lane_count > 1));
    const auto tracer_of = [&](int64_t number) -> LaneTracer& {
        return *tracers[static_cast<size_t>((number - frames.first) % lane_count)];
    };

    int64_t next = 0;  // the next frame of the material to read
    bool ended = false;
    if (frames.first - span > 0) {
        Result<int64_t> skipped = input.skip_to(frames.first - span, stop);
        if (!skipped.ok()) return Failure{skipped.error()};
        next = skipped.value();
        ended = next < frames.first - span;
    }

    int64_t written = 0;
    int64_t started = 0;  // frames handed to the lanes; those past the first `written` are still there
    const auto deliver_next = [&]() -> Status {
        const int64_t number = frames.first + written;
        LaneTracer& tracer = tracer_of(number);
        Result<HostFrame*> monitor = tracer.finish();
        if (!monitor.ok()) return Failure{monitor.error()};
        for (FrameTap* tap : tracer.taps()) {
            if (Status delivered = tap->deliver(static_cast<int32_t>(number)); !delivered.ok()) return delivered;
        }
        if (Status status = output.write_taking(static_cast<int32_t>(number), *monitor.value()); !status.ok()) {
            return status;
        }
        ++written;
        progress.frame_done();
        return Done{};
    };
    // Whatever ends the run, the frames before it are written first, as
    // they are on one instance.
    const auto deliver_started = [&]() -> Status {
        while (written < started) {
            if (Status delivered = deliver_next(); !delivered.ok()) return delivered;
        }
        return Done{};
    };
    const auto after_frames_started = [&](Failure failure) -> Failure {
        const Status delivered = deliver_started();
        return delivered.ok() ? failure : Failure{delivered.error()};
    };
    for (int64_t number = frames.first; number <= last_needed - span; ++number) {
        // A frame boundary: where a stop request ends the run.
        if (stop.stop_requested()) {
            return after_frames_started(Failure{input.name() + ": stopped at frame " + std::to_string(number)});
        }
        // The lane for this frame delivers its last one first, so that frame's
        // neighbours are still in the window.
        if (started - written == lane_count) {
            if (Status delivered = deliver_next(); !delivered.ok()) return Failure{delivered.error()};
        }
        // Frames past the last number the host can name are not read.
        while (!ended && next <= number + ahead && next <= last_needed && next <= INT32_MAX) {
            HostFrame& slot = window.slot(static_cast<int32_t>(next));
            Result<bool> got = input.read(slot);
            if (!got.ok()) return after_frames_started(Failure{got.error()});
            if (!got.value()) {
                ended = true;
                break;
            }
            window.keep(static_cast<int32_t>(next));
            ++next;
        }
        const HostFrame* current = window.find(static_cast<int32_t>(number));
        if (current == nullptr) break;
        if (output.single_frame() && number + 1 <= last_needed - span &&
            window.find(static_cast<int32_t>(number + 1)) != nullptr) {
            return after_frames_started(Failure{output.name() + ": a single PNG file holds one frame but " +
                                                input.name() + " has more; name a numbered sequence such as " +
                                                "out-%04d.png, or pick one with --frames"});
        }
        // Without a window no later frame asks for this one, so it is traced
        // in place; otherwise the window keeps the original.
        HostFrame* owned = span == 0 ? window.take(static_cast<int32_t>(number)) : nullptr;
        std::vector<const HostFrame*> neighbours;
        for (int64_t k = number - span; k <= number + span; ++k) {
            neighbours.push_back(k < 0 || k > INT32_MAX ? nullptr : window.find(static_cast<int32_t>(k)));
        }
        tracer_of(number).start(static_cast<int32_t>(number), current, owned, static_cast<int32_t>(number - span),
                                std::move(neighbours));
        ++started;
    }
    if (Status delivered = deliver_started(); !delivered.ok()) return Failure{delivered.error()};
    if (written == 0 && next == 0) return Failure{input.name() + ": holds no frame"};
    if (written == 0) {
        return Failure{input.name() + ": --frames starts at frame " + std::to_string(frames.first) +
                       " but the material has only " + std::to_string(next) + " frame" + (next == 1 ? "" : "s")};
    }
    return written;
}

}  // namespace vistrace
