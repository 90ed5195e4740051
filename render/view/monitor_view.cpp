/*
 * Draws single frames of a clip through one session per host colour, each in a lane picked from
 * the settings. Requests for a lane queue on its lock, while a second, briefly held lock carries
 * the numbering by which a view's newer request overtakes its older one. Typed positions are
 * resolved on an input of their own, apart from the lanes. Passes that call wait_while_drawing
 * pause while a Drawing lives.
 */
#include "render/view/monitor_view.h"

#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "render/media/frame_selection.h"
#include "render/session/open_media.h"

namespace vistrace {

namespace {

// The layouts need at most two host colours.
constexpr size_t LANES = 2;
// How often a pass waiting for a frame to be drawn looks whether it was cancelled.
constexpr std::chrono::milliseconds DRAWING_CHECK{50};

// The timeline's time stamp, [[HH:]MM:]SS.mmm, in seconds.
std::optional<double> timestamp_seconds(const std::string& text) {
    int hours = 0, minutes = 0, consumed = 0;
    double seconds = 0;
    // Without a dot the text may be a frame number or a timecode, so locate() hands it to
    // parse_frame_range.
    if (text.find('.') == std::string::npos) return std::nullopt;
    // A try that fails halfway has already stored what it read, hence the resets. For "01:02.500"
    // the first try sets hours to 1 and minutes to 2, then stops at the dot; with hours back at 0,
    // the second reads 1 minute and 2.5 seconds, giving 62.5.
    if (std::sscanf(text.c_str(), "%d:%d:%lf%n", &hours, &minutes, &seconds, &consumed) == 3 ||
        (hours = 0, std::sscanf(text.c_str(), "%d:%lf%n", &minutes, &seconds, &consumed) == 2) ||
        (minutes = 0, std::sscanf(text.c_str(), "%lf%n", &seconds, &consumed) == 1)) {
        // The match must reach the end of the text, so "12.5s" is turned down here and goes to
        // parse_frame_range. Seconds stay under 60 in the bare form too, and a leading sign or
        // space fails the digit test.
        if (static_cast<size_t>(consumed) != text.size() || hours < 0 || minutes < 0 || minutes > 59 ||
            !(seconds >= 0) || seconds >= 60 || !std::isdigit(static_cast<unsigned char>(text[0]))) {
            return std::nullopt;
        }
        return (hours * 60.0 + minutes) * 60.0 + seconds;
    }
    return std::nullopt;
}

}  // namespace

HostColour view_host_colour(const ViewSettings& settings) { return automatic_host_colour(settings.values, false); }

Result<std::unique_ptr<ViewClip>> ViewClip::open(const std::string& path, LevelMapping levels, size_t cache_bytes,
                                                 MessageSink messages) {
    std::unique_ptr<ViewClip> clip(new ViewClip(path, levels, cache_bytes));
    // The coded session is opened at once because it supplies the name and frame count; another
    // host colour waits for its first use.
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
    // Held while opening, so two callers cannot open the same lane twice. A failed open leaves the
    // session null, and the next call tries again.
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

Result<SessionFrame> ViewClip::frame(int64_t number, const ViewSettings& settings, const std::string& view,
                                     bool* superseded) {
    if (superseded != nullptr) *superseded = false;
    if (number < 0 || number > INT32_MAX) return Failure{name_ + ": has no frame " + std::to_string(number)};
    Result<Lane*> found = lane(view_host_colour(settings));
    if (!found.ok()) return Failure{found.error()};
    Lane& lane = *found.value();
    uint64_t mine = 0;
    if (!view.empty()) {
        // Done before queuing for the lane, so that a drawing for this same view can give up and
        // free it sooner; another view's drawing is left alone.
        const std::lock_guard<std::mutex> wishes(lane.wishes_lock);
        mine = lane.latest[view] = ++lane.asked;
        if (lane.drawing_for == view) lane.session->give_up_seeking();
    }
    // The view asked for another frame since this one (whose turn may have come after the other's).
    const auto superseded_now = [&] {
        // With requests 1 and 2 of a view, request 1 finds 2 here, or no entry once 2 is done;
        // both mean it is out of date.
        const auto latest = lane.latest.find(view);
        return latest == lane.latest.end() || latest->second != mine;
    };
    const std::lock_guard<std::mutex> hold(lane.lock);
    {
        const std::lock_guard<std::mutex> wishes(lane.wishes_lock);
        if (!view.empty() && superseded_now()) {
            if (superseded != nullptr) *superseded = true;
            return Failure{name_ + ": frame " + std::to_string(number) + " was superseded by a newer one"};
        }
        // Both happen under wishes_lock, so a give-up meant for an earlier frame is withdrawn,
        // while one from a newer request comes afterwards and still counts.
        lane.drawing_for = view;
        lane.session->resume_seeking();
    }
    const StreamTraits& traits = lane.session->traits();
    // wishes_lock is free during the drawing; otherwise a newer request could not interrupt it.
    Result<SessionFrame> shown = lane.session->frame(
        static_cast<int32_t>(number), values_for_frame(settings, traits.width, traits.height), settings.look);
    if (view.empty()) return shown;
    const std::lock_guard<std::mutex> wishes(lane.wishes_lock);
    lane.drawing_for.clear();
    // The entry goes only while this request is the latest, since a newer one still needs it. A
    // frame finished despite being overtaken is returned without the flag.
    if (!superseded_now()) {
        lane.latest.erase(view);
    } else if (!shown.ok() && superseded != nullptr) {
        *superseded = true;
    }
    return shown;
}

Result<int64_t> ViewClip::locate(const std::string& at) {
    const std::optional<double> seconds = timestamp_seconds(at);
    Result<FrameSelection> selection =
        seconds ? Result<FrameSelection>(FrameSelection{Seconds{*seconds}, std::nullopt, true, at}) : parse_frame_range(at);
    if (!selection.ok() || !selection.value().single) {
        return Failure{"\"" + at + "\": give a frame number, a time (12.5s, 00:01:02.500) or a timecode (HH:MM:SS:FF)"};
    }
    const std::lock_guard<std::mutex> hold(locator_lock_);
    if (!locator_) {
        Result<std::unique_ptr<FrameInput>> opened = open_input(job(HostColour::Coded), StopToken());
        if (!opened.ok()) return Failure{opened.error()};
        locator_ = std::move(opened.value());
    }
    Result<FrameRange> range = resolve_frame_range(selection.value(), *locator_);
    if (!range.ok()) {
        // The message names the option; here it is what was typed.
        const std::string option = "--frames " + at + ": ";
        const std::string& error = range.error();
        return Failure{"\"" + at + "\": " + (error.starts_with(option) ? error.substr(option.size()) : error)};
    }
    const int64_t number = range.value().first;
    if (frame_count_ && number >= *frame_count_) {
        return Failure{"\"" + at + "\" is frame " + std::to_string(number) + "; " + name_ + " has frames 0 to " +
                       std::to_string(*frame_count_ - 1)};
    }
    return number;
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
    // The wait is sliced because setting the flag does not itself wake drawn_.
    std::unique_lock<std::mutex> hold(drawing_lock_);
    while (drawing_ > 0 && !cancelled) drawn_.wait_for(hold, DRAWING_CHECK);
}

std::string ViewClip::figures_json(const SessionFrame& shown, const ViewSettings& settings) {
    Result<Lane*> found = lane(view_host_colour(settings));
    if (!found.ok()) return "{}";  // the lane gave the frame, so it exists
    return found.value()->session->band_json(shown);
}

}  // namespace vistrace
