/*
 * Traces one frame at a time through a plug-in instance, on the caller's thread or on a worker.
 * start() stores the frame and runs or wakes trace(), which leaves its result in traced_ for
 * finish() to collect. Each start() needs its finish() before the next one, because trace() reads
 * the frame's fields without holding the lock.
 */
#include "render/pipeline/lane_tracer.h"

#include "host/filter_settings.h"
#include "render/base/fit_frame.h"
#include "scope/scope_settings.h"

namespace vistrace {

LaneTracer::LaneTracer(const PluginLane& lane, bool threaded) : lane_(lane) {
    lane_.host->set_frame_source([this](int32_t number) { return neighbour(number); });
    if (threaded) thread_ = std::thread([this] { run(); });
}

LaneTracer::~LaneTracer() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // The frames go with the loop; the host must not ask for them afterwards.
    lane_.host->set_frame_source(nullptr);
}

const HostFrame* LaneTracer::neighbour(int32_t number) const {
    // The range may begin below zero: for frame 0 with a span of 2 it starts at -2, so a request
    // for frame 1 gives index 3.
    const int64_t index = int64_t{number} - first_neighbour_;
    if (index < 0 || index >= static_cast<int64_t>(neighbours_.size())) return nullptr;
    return neighbours_[static_cast<size_t>(index)];
}

void LaneTracer::start(const FrameFacts& facts, const HostFrame* original, HostFrame* owned, int32_t first_neighbour,
                       std::vector<const HostFrame*> neighbours) {
    {
        std::lock_guard lock(mutex_);
        facts_ = facts;
        original_ = original;
        owned_ = owned;
        first_neighbour_ = first_neighbour;
        neighbours_ = std::move(neighbours);
        traced_.reset();
        started_ = true;
    }
    // The lock is released by now because trace() takes it again to store the result.
    if (!thread_.joinable()) {
        trace();
        return;
    }
    changed_.notify_all();
}

// The frame returned may be edit_ or temp_, which the next start() overwrites, so the caller must
// be done with it before then.
Result<HostFrame*> LaneTracer::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return traced_.has_value(); });
    started_ = false;
    return *traced_;
}

void LaneTracer::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        // A filled traced_ keeps the worker from tracing the same frame again before finish() has
        // collected it.
        changed_.wait(lock, [&] { return closing_ || (started_ && !traced_); });
        if (closing_) return;
        lock.unlock();
        trace();
        lock.lock();
        changed_.notify_all();
    }
}

void LaneTracer::trace() {
    // The plug-in changes the frame it is handed under position display
    // alone, so only then does a frame that neighbours read go as a copy;
    // a drawing layout reads it where the window holds it.
    HostFrame* handed = owned_;
    if (handed == nullptr && !is_on(lane_.host->check(CHECK_POSITION))) handed = const_cast<HostFrame*>(original_);
    if (handed == nullptr) {
        fit_frame(edit_, original_->width(), original_->height());
        edit_.copy_picture_from(original_->data(), original_->stride());
        handed = &edit_;
    }
    fit_frame(temp_, handed->width(), handed->height());
    // The monitor is the handed frame itself unless process() reports its result in temp_.
    Result<HostFrame*> traced = handed;
    for (FrameTap* tap : lane_.taps) {
        if (Status seen = tap->see(facts_, *handed); !seen.ok()) {
            traced = Failure{seen.error()};
            break;
        }
    }
    if (traced.ok()) {
        const EmulatedHost::Outcome outcome = lane_.host->process(static_cast<int32_t>(facts_.number), *handed, temp_);
        if (outcome.result_in_temp) traced = &temp_;
    }
    std::lock_guard lock(mutex_);
    traced_ = std::move(traced);
}

}  // namespace vistrace
