#pragma once
// The viewer's frames by number, as the plug-in is handed them, with a cache
// of bounded size. This is the viewer's only glue to reading: it goes when the
// run model's session gives frames by number.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <optional>
#include <string>

#include "render/conversion/colour_choice.h"
#include "render/media/frame_input.h"
#include "render/base/result.h"

namespace vistrace {

class ClipFrames {
public:
    // Opens `path` once, to know its size, length and colour, and fails as the renderer would.
    static Result<std::unique_ptr<ClipFrames>> open(const std::string& path, const ColourReading& reading,
                                                    size_t cache_bytes);
    ~ClipFrames();
    ClipFrames(const ClipFrames&) = delete;
    ClipFrames& operator=(const ClipFrames&) = delete;

    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    // The stream as read with host colour `host`.
    Result<StreamTraits> traits(HostColour host);
    std::optional<int64_t> frame_count() const { return frame_count_; }

    // Frame `number` read with host colour `host`; null past the end of the material.
    Result<std::shared_ptr<const HostFrame>> frame(int64_t number, HostColour host);

    // Reads frames `first` to `first + count - 1` into the cache on a thread of its own, unless a
    // request comes first: the next frames of a step or of playback are ready when asked for.
    void read_ahead(int64_t first, int64_t count, HostColour host);

    // A new reader from the first frame, for a pass over the whole clip.
    Result<std::unique_ptr<FrameInput>> open_reader(HostColour host, bool threaded) const;

private:
    struct Cursor {
        std::unique_ptr<FrameInput> input;
        int64_t next = 0;  // the number the next read gives
        std::mutex lock;
    };
    using Key = std::pair<HostColour, int64_t>;

    ClipFrames(std::string path, const ColourReading& reading, size_t cache_bytes)
        : path_(std::move(path)), reading_(reading), cache_bytes_(cache_bytes) {}
    void read_ahead_loop();
    Cursor& cursor(HostColour host);
    std::shared_ptr<const HostFrame> cached(const Key& key);
    void keep(const Key& key, std::shared_ptr<const HostFrame> frame);

    std::string path_, name_;
    ColourReading reading_;
    std::optional<int64_t> frame_count_;
    std::mutex cursors_lock_;
    std::map<HostColour, Cursor> cursors_;

    std::mutex cache_lock_;
    size_t cache_bytes_, cached_bytes_ = 0;
    std::list<std::pair<Key, std::shared_ptr<const HostFrame>>> recent_;  // most recent first
    std::map<Key, decltype(recent_)::iterator> index_;

    std::mutex ahead_lock_;
    std::condition_variable ahead_wanted_;
    std::optional<std::pair<Key, int64_t>> ahead_;  // the first frame and how many
    bool closing_ = false;
    std::thread ahead_thread_;
};

}  // namespace vistrace
