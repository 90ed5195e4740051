#include "render/pipeline/render_loop.h"

#include <algorithm>

#include "host/filter_settings.h"
#include "render/base/fit_frame.h"
#include "scope/measured_band.h"
#include "render/pipeline/frame_window.h"

namespace vistrace {

Result<int64_t> render_frames(FrameInput& input, FrameOutput& output, EmulatedHost& host, const FrameRange& frames,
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

    HostFrame edit, temp;
    int64_t written = 0;
    for (int64_t number = frames.first; number <= last_needed - span; ++number) {
        // A frame boundary: where a stop request ends the run.
        if (stop.stop_requested()) return Failure{input.name() + ": stopped at frame " + std::to_string(number)};
        // Frames past the last number the host can name are not read.
        while (!ended && next <= number + ahead && next <= last_needed && next <= INT32_MAX) {
            HostFrame& slot = window.slot(static_cast<int32_t>(next));
            Result<bool> got = input.read(slot);
            if (!got.ok()) return Failure{got.error()};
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
        for (FrameTap* tap : taps) {
            Status seen = tap->see(static_cast<int32_t>(number), *handed);
            if (!seen.ok()) return Failure{seen.error()};
        }
        const EmulatedHost::Outcome outcome = host.process(static_cast<int32_t>(number), *handed, temp);
        Status status = output.write_taking(static_cast<int32_t>(number), outcome.result_in_temp ? temp : *handed);
        if (!status.ok()) return Failure{status.error()};
        ++written;
        progress.frame_done();
    }
    if (written == 0 && next == 0) return Failure{input.name() + ": holds no frame"};
    if (written == 0) {
        return Failure{input.name() + ": --frames starts at frame " + std::to_string(frames.first) +
                       " but the material has only " + std::to_string(next) + " frame" + (next == 1 ? "" : "s")};
    }
    return written;
}

}  // namespace vistrace
