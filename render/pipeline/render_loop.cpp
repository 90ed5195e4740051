#include "render/pipeline/render_loop.h"

#include <algorithm>

#include "host/filter_settings.h"
#include "render/base/fit_frame.h"
#include "scope/measured_band.h"
#include "render/pipeline/frame_window.h"

namespace vistrace {

Result<RenderedFrames> render_frames(FrameInput& input, FrameOutput& output, EmulatedHost& host, const FrameRange& frames,
                              Progress& progress, const StopToken& stop, const std::vector<FrameTap*>& taps) {
    const int64_t span = traced_span(host.track(TRACK_SPAN));
    // A single-file output looks one frame ahead, so a second frame is refused
    // before the first is written.
    const int64_t ahead = std::max<int64_t>(span, output.single_frame() ? 1 : 0);
    const int64_t last_needed = frames.last ? *frames.last + span : INT32_MAX;
    FrameWindow window(static_cast<int32_t>(span + ahead + 1));
    host.set_frame_source([&window](int32_t number) { return window.find(number); });
    // The window goes when this returns; the host must not ask it afterwards.
    struct SourceReset {
        EmulatedHost& host;
        ~SourceReset() { host.set_frame_source(nullptr); }
    } reset{host};

    int64_t next = 0;  // the next frame of the material to read
    bool ended = false;
    if (frames.first - span > 0) {
        Result<int64_t> skipped = input.skip_to(frames.first - span, stop);
        if (!skipped.ok()) return Failure{skipped.error()};
        next = skipped.value();
        ended = next < frames.first - span;
    }
    // The facts of the frames the window holds, by number.
    std::vector<FrameFacts> facts(static_cast<size_t>(span + ahead + 1));
    const auto facts_of = [&facts](int64_t number) -> FrameFacts& { return facts[static_cast<size_t>(number) % facts.size()]; };

    HostFrame edit, temp, incoming;
    int64_t written = 0;
    int64_t last_read = -1;  // the number of the last frame read
    int64_t last_written = -1;
    std::optional<FrameFacts> held;  // a frame read ahead of a gap, its picture in `incoming`
    for (int64_t number = frames.first; number <= last_needed - span; ++number) {
        // A frame boundary: where a stop request ends the run.
        if (stop.stop_requested()) return Failure{input.name() + ": stopped at frame " + std::to_string(number)};
        // Frames past the last number the host can name are not read. A
        // frame the material lacks (damage) leaves its number empty; the
        // frame after it waits aside until the window reaches it, and the
        // numbers after it keep theirs.
        while (!ended) {
            if (!held) {
                if (next > number + ahead || next > last_needed || next > INT32_MAX) break;
                Result<bool> got = input.read(incoming);
                if (!got.ok()) return Failure{got.error()};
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
            return Failure{output.name() + ": a single PNG file holds one frame but " + input.name() +
                           " has more; name a numbered sequence such as out-%04d.png, or pick one with --frames"};
        }
        // The plug-in may change the frame it is handed (position display).
        // Without a window no later frame asks for this one, so it goes as it
        // is; otherwise the window keeps the original and a copy goes.
        HostFrame* handed = &edit;
        if (span == 0) {
            handed = window.take(static_cast<int32_t>(number));
        } else {
            fit_frame(edit, current->width(), current->height());
            edit.copy_picture_from(current->data(), current->stride());
        }
        fit_frame(temp, handed->width(), handed->height());
        FrameFacts& seen_facts = facts_of(number);
        // Frames missing before the first selected one are not this run's loss.
        if (number - seen_facts.missing_before < frames.first) seen_facts.missing_before = number - frames.first;
        for (FrameTap* tap : taps) {
            Status seen = tap->see(seen_facts, *handed);
            if (!seen.ok()) return Failure{seen.error()};
        }
        const EmulatedHost::Outcome outcome = host.process(static_cast<int32_t>(number), *handed, temp);
        Status status = output.write_taking(static_cast<int32_t>(number), outcome.result_in_temp ? temp : *handed);
        if (!status.ok()) return Failure{status.error()};
        ++written;
        last_written = number;
        progress.frame_done();
    }
    if (written == 0 && last_read < 0 && next == 0) return Failure{input.name() + ": holds no frame"};
    if (written == 0) {
        const std::optional<int64_t> count = input.frame_count();
        const int64_t known = std::max(next, count.value_or(0));
        return Failure{input.name() + ": --frames starts at frame " + std::to_string(frames.first) +
                       " but the material has " + std::to_string(known) + " frame" + (known == 1 ? "" : "s") +
                       (known > 0 ? ", the last being frame " + std::to_string(known - 1) : "")};
    }
    return RenderedFrames{written, last_written};
}

}  // namespace vistrace
