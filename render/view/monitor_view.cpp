#include "render/view/monitor_view.h"

#include <chrono>

namespace vistrace {

namespace {

// The layouts need at most two host colours.
constexpr size_t LANES = 2;
// How often a pass waiting for a frame to be drawn looks whether it was cancelled.
constexpr std::chrono::milliseconds DRAWING_CHECK{50};

}  // namespace

HostColour view_host_colour(const ViewSettings& settings) { return automatic_host_colour(settings.values, false); }

Result<std::unique_ptr<ViewClip>> ViewClip::open(const std::string& path, LevelMapping levels, size_t cache_bytes,
                                                 MessageSink messages) {
    std::unique_ptr<ViewClip> clip(new ViewClip(path, levels, cache_bytes));
    const RenderJob job = clip->job(HostColour::Coded);
    Result<std::unique_ptr<Session>> session = Session::open(job, std::move(messages), {}, cache_bytes / LANES,
                                                              FrameAccess::Random);
    if (!session.ok()) return Failure{session.error()};
    clip->name_ = session.value()->input_name();
    clip->frame_count_ = session.value()->frame_count();
    clip->lanes_[HostColour::Coded].session = std::move(session.value());
    return clip;
}

RenderJob ViewClip::job(HostColour host) const {
    RenderJob job;
    job.input = path_;
    job.host_colour = host;
    job.levels = levels_;
    job.quiet = true;
    return job;
}

Result<ViewClip::Lane*> ViewClip::lane(HostColour host) {
    const std::lock_guard<std::mutex> hold(lanes_lock_);
    Lane& lane = lanes_[host];  // std::map keeps its elements where they are
    if (!lane.session) {
        Result<std::unique_ptr<Session>> session = Session::open(job(host), nullptr, {}, cache_bytes_ / LANES,
                                                                  FrameAccess::Random);
        if (!session.ok()) return Failure{session.error()};
        lane.session = std::move(session.value());
    }
    return &lane;
}

Result<StreamTraits> ViewClip::traits(HostColour host) {
    Result<Lane*> found = lane(host);
    if (!found.ok()) return Failure{found.error()};
    return found.value()->session->traits();
}

Result<SessionFrame> ViewClip::frame(int64_t number, const ViewSettings& settings) {
    if (number < 0 || number > INT32_MAX) return Failure{name_ + ": has no frame " + std::to_string(number)};
    Result<Lane*> found = lane(view_host_colour(settings));
    if (!found.ok()) return Failure{found.error()};
    Lane& lane = *found.value();
    const std::lock_guard<std::mutex> hold(lane.lock);
    const StreamTraits& traits = lane.session->traits();
    return lane.session->frame(static_cast<int32_t>(number), values_for_frame(settings, traits.width, traits.height));
}

ViewClip::Drawing::Drawing(ViewClip& clip) : clip_(clip) {
    const std::lock_guard<std::mutex> hold(clip_.drawing_lock_);
    ++clip_.drawing_;
}

ViewClip::Drawing::~Drawing() {
    const std::lock_guard<std::mutex> hold(clip_.drawing_lock_);
    if (--clip_.drawing_ == 0) clip_.drawn_.notify_all();
}

void ViewClip::wait_while_drawing(const std::atomic<bool>& cancelled) {
    std::unique_lock<std::mutex> hold(drawing_lock_);
    while (drawing_ > 0 && !cancelled) drawn_.wait_for(hold, DRAWING_CHECK);
}

std::string ViewClip::figures_json(const SessionFrame& shown, const ViewSettings& settings) {
    Result<Lane*> found = lane(view_host_colour(settings));
    if (!found.ok()) return "{}";  // the lane gave the frame, so it exists
    return found.value()->session->band_json(shown);
}

}  // namespace vistrace
