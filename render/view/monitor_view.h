#pragma once
// The file the viewer shows, through the run model: one session for each
// host colour the layouts need (the YC waveform sees the coded values, the
// others the picture in BT.601, as the renderer chooses automatically), so
// the page shows what `vistrace-render FILE --frames N SETTINGS` writes.

#include <cstdint>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "render/session/render_job.h"
#include "render/session/session.h"
#include "render/view/view_settings.h"

namespace vistrace {

// The host colour the renderer's automatic choice gives these settings.
HostColour view_host_colour(const ViewSettings& settings);

class ViewClip {
public:
    // Opens `path` as the renderer would, and fails as it would. The sessions share `cache_bytes`.
    static Result<std::unique_ptr<ViewClip>> open(const std::string& path, LevelMapping levels, size_t cache_bytes,
                                                  MessageSink messages);

    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    std::optional<int64_t> frame_count() const { return frame_count_; }
    LevelMapping levels() const { return levels_; }

    // The job that reads the clip with `host` colour, writing nothing.
    RenderJob job(HostColour host) const;
    // The stream as read with `host` colour.
    Result<StreamTraits> traits(HostColour host);
    // Frame `number` under `settings`: the picture, the monitor and the band's figures. A frame asked
    // for by a `view` (a page's own name) supersedes the one that view asked for before: that one,
    // while still decoding towards its frame, gives up, and one still waiting its turn is not drawn;
    // either fails with `*superseded` set.
    Result<SessionFrame> frame(int64_t number, const ViewSettings& settings, const std::string& view = {},
                               bool* superseded = nullptr);
    // While one lives, the graphs' passes wait between frames: the frame a page waits for goes first.
    class Drawing {
    public:
        explicit Drawing(ViewClip& clip);
        ~Drawing();
        Drawing(const Drawing&) = delete;
        Drawing& operator=(const Drawing&) = delete;

    private:
        ViewClip& clip_;
    };
    // Returns once no Drawing lives, or `cancelled` is set (looked at now and then).
    void wait_while_drawing(const std::atomic<bool>& cancelled);
    // The frame that `at` names, as --frames reads one position: a frame number, a time ("12.5s",
    // "00:01:02.5") or a timecode ("01:00:00:00", ";" for drop-frame), by the file's own clock.
    Result<int64_t> locate(const std::string& at);
    // The figures of a frame that frame() gave for `settings`, as --stats writes them.
    std::string figures_json(const SessionFrame& shown, const ViewSettings& settings);

private:
    struct Lane {
        std::mutex lock;  // a session draws one frame at a time
        std::unique_ptr<Session> session;
        std::mutex wishes_lock;  // guards what follows
        uint64_t asked = 0;      // frames asked for so far, each numbered
        std::map<std::string, uint64_t> latest;  // each view's last one asked for, while any of its are under way
        std::string drawing_for;  // the view whose frame the session draws now, if any
    };
    ViewClip(std::string path, LevelMapping levels, size_t cache_bytes)
        : path_(std::move(path)), levels_(levels), cache_bytes_(cache_bytes) {}
    Result<Lane*> lane(HostColour host);

    std::string path_, name_;
    LevelMapping levels_;
    size_t cache_bytes_;
    std::optional<int64_t> frame_count_;
    std::mutex lanes_lock_;
    std::map<HostColour, Lane> lanes_;
    std::mutex drawing_lock_;
    std::condition_variable drawn_;
    int32_t drawing_ = 0;
    std::mutex locator_lock_;
    std::unique_ptr<FrameInput> locator_;  // the input whose times and timecodes locate() reads, opened once asked
};

}  // namespace vistrace
