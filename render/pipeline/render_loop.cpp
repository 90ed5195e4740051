#include "render/pipeline/render_loop.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "host/filter_settings.h"
#include "scope/measured_band.h"
#include "render/pipeline/frame_window.h"

namespace vistrace {

Result<RenderedFrames> render_frames(FrameInput& input, FrameOutput& output, const std::vector<PluginLane>& lanes,
                                     const FrameRange& frames, Progress& progress, const StopToken& stop,
                                     const std::vector<FrameTap*>& ordered_taps) {
    const int64_t span = traced_span(lanes.front().host->track(TRACK_SPAN));
    const auto lane_count = static_cast<int64_t>(lanes.size());
    // A single-file output looks one frame ahead, so a second frame is refused
    // before the first is written.
    const int64_t ahead = std::max<int64_t>(span, output.single_frame() ? 1 : 0);
    const int64_t last_needed = frames.last ? *frames.last + span : INT32_MAX;
    // Besides the frames around the one being started, the window keeps those
    // the lanes still trace (numbered within lane_count of it) and their
    // neighbours.
    FrameWindow window(static_cast<int32_t>(span + ahead + lane_count));
    // Declared after the window, so the lanes stop before it goes.
    std::vector<std::unique_ptr<LaneTracer>> tracers;
    for (const PluginLane& lane : lanes) tracers.push_back(std::make_unique<LaneTracer>(lane, lane_count > 1));

    int64_t next = 0;  // the next frame of the material to read
    bool ended = false;
    if (frames.first - span > 0) {
        Result<int64_t> skipped = input.skip_to(frames.first - span, stop);
        if (!skipped.ok()) return Failure{skipped.error()};
        next = skipped.value();
        ended = next < frames.first - span;
    }
    // The facts of the frames the window holds, by number.
    std::vector<FrameFacts> facts(static_cast<size_t>(span + ahead + lane_count));
    const auto facts_of = [&facts](int64_t number) -> FrameFacts& { return facts[static_cast<size_t>(number) % facts.size()]; };

    HostFrame incoming;
    int64_t written = 0;
    int64_t last_read = -1;  // the number of the last frame read
    int64_t last_written = -1;
    int64_t started = 0;           // frames handed to the lanes, frame k of them to lane k modulo their count
    std::deque<int64_t> in_lanes;  // the numbers of those not yet delivered, in order
    const auto deliver_next = [&]() -> Status {
        const int64_t number = in_lanes.front();
        LaneTracer& tracer = *tracers[static_cast<size_t>((started - static_cast<int64_t>(in_lanes.size())) % lane_count)];
        Result<HostFrame*> monitor = tracer.finish();
        in_lanes.pop_front();
        if (!monitor.ok()) return Failure{monitor.error()};
        for (FrameTap* tap : tracer.taps()) {
            if (Status delivered = tap->deliver(static_cast<int32_t>(number)); !delivered.ok()) return delivered;
        }
        if (Status status = output.write_taking(static_cast<int32_t>(number), *monitor.value()); !status.ok()) {
            return status;
        }
        ++written;
        last_written = number;
        progress.frame_done();
        return Done{};
    };
    // Whatever ends the run, the frames before it are written first, as
    // they are on one instance.
    const auto deliver_started = [&]() -> Status {
        while (!in_lanes.empty()) {
            if (Status delivered = deliver_next(); !delivered.ok()) return delivered;
        }
        return Done{};
    };
    const auto after_frames_started = [&](Failure failure) -> Failure {
        const Status delivered = deliver_started();
        return delivered.ok() ? failure : Failure{delivered.error()};
    };
    std::optional<FrameFacts> held;  // a frame read ahead of a gap, its picture in `incoming`
    for (int64_t number = frames.first; number <= last_needed - span; ++number) {
        // A frame boundary: where a stop request ends the run.
        if (stop.stop_requested()) {
            return after_frames_started(Failure{input.name() + ": stopped at frame " + std::to_string(number)});
        }
        // A lane is free for this frame, and the frames still in the lanes
        // are numbered within lane_count of it, so their neighbours stay in
        // the window while it reads ahead.
        while (!in_lanes.empty() &&
               (static_cast<int64_t>(in_lanes.size()) == lane_count || in_lanes.front() <= number - lane_count)) {
            if (Status delivered = deliver_next(); !delivered.ok()) return Failure{delivered.error()};
        }
        // Frames past the last number the host can name are not read. A
        // frame the material lacks (damage) leaves its number empty; the
        // frame after it waits aside until the window reaches it, and the
        // numbers after it keep theirs.
        while (!ended) {
            if (!held) {
                if (next > number + ahead || next > last_needed || next > INT32_MAX) break;
                Result<bool> got = input.read(incoming);
                if (!got.ok()) return after_frames_started(Failure{got.error()});
                if (!got.value()) {
                    ended = true;
                    break;
                }
                held = input.facts().value_or(frame_facts_counted(input, next));
                if (held->number < next) held->number = next;
            }
            if (held->number > number + ahead) break;
            if (held->number > last_needed || held->number > INT32_MAX) {
                held.reset();
                ended = true;
                break;
            }
            std::swap(window.slot(static_cast<int32_t>(held->number)), incoming);
            window.keep(static_cast<int32_t>(held->number));
            next = held->number + 1;
            last_read = held->number;
            facts_of(held->number) = std::move(*held);
            held.reset();
        }
        const HostFrame* current = window.find(static_cast<int32_t>(number));
        if (current == nullptr) {
            if (ended && number >= next) break;
            continue;  // missing from the material
        }
        if (output.single_frame() && number + 1 <= last_needed - span &&
            (window.find(static_cast<int32_t>(number + 1)) != nullptr || next > number + 1 || held)) {
            return after_frames_started(Failure{output.name() + ": a single PNG file holds one frame but " +
                                                input.name() + " has more; name a numbered sequence such as " +
                                                "out-%04d.png, or pick one with --frames"});
        }
        FrameFacts& seen_facts = facts_of(number);
        // Frames missing before the first selected one are not this run's loss.
        if (number - seen_facts.missing_before < frames.first) seen_facts.missing_before = number - frames.first;
        for (FrameTap* tap : ordered_taps) {
            if (Status seen = tap->see(seen_facts, *current); !seen.ok()) return after_frames_started(Failure{seen.error()});
        }
        // Without a window no later frame asks for this one, so it is traced
        // in place; otherwise the window keeps the original.
        HostFrame* owned = span == 0 ? window.take(static_cast<int32_t>(number)) : nullptr;
        std::vector<const HostFrame*> neighbours;
        for (int64_t k = number - span; k <= number + span; ++k) {
            neighbours.push_back(k < 0 || k > INT32_MAX ? nullptr : window.find(static_cast<int32_t>(k)));
        }
        tracers[static_cast<size_t>(started % lane_count)]->start(seen_facts, current, owned,
                                                                  static_cast<int32_t>(number - span),
                                                                  std::move(neighbours));
        ++started;
        in_lanes.push_back(number);
    }
    if (Status delivered = deliver_started(); !delivered.ok()) return Failure{delivered.error()};
    if (written == 0 && last_read < 0 && next == 0) return Failure{input.name() + ": holds no frame"};
    if (written == 0) {
        const std::optional<int64_t> count = input.frame_count();
        const int64_t known = std::max(next, count.value_or(0));
        // Reading passed the frames asked for, or the material lists them: they did not decode.
        const int64_t asked_last = std::min<int64_t>(frames.last.value_or(known - 1), known - 1);
        if (frames.first <= asked_last) {
            const bool one = frames.first == asked_last;
            const std::string which = one ? "frame " + std::to_string(frames.first) + " is"
                                          : "frames " + std::to_string(frames.first) + " to " +
                                                std::to_string(asked_last) + " are";
            return Failure{input.name() + ": --frames: " + which + " missing: the material lists " +
                           (one ? "it" : "them") + " (it has frames 0 to " + std::to_string(known - 1) + "), but " +
                           (one ? "it does" : "none of them does") + " not decode (damaged); nothing was rendered"};
        }
        return Failure{input.name() + ": --frames starts at frame " + std::to_string(frames.first) +
                       " but the material has " + std::to_string(known) + " frame" + (known == 1 ? "" : "s") +
                       (known > 0 ? ", the last being frame " + std::to_string(known - 1) : "")};
    }
    return RenderedFrames{written, last_written};
}

}  // namespace vistrace
