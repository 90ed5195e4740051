/*
 * Hands out a clip's frames by number and host colour, from a cache of recently used frames backed
 * by one sequential reader for each host colour. Callers and the read-ahead thread both go through
 * frame(), so a frame read ahead is simply found in the cache later. Each reader has its own lock,
 * held while it decodes; the cache lock is taken inside it for short moments and no other lock is
 * taken under the cache lock.
 */
#include "render/view/clip_frames.h"

#include <algorithm>
#include <thread>

#include "render/cli/command_line.h"
#include "render/media/libav/libav_input.h"
#include "render/media/y4m/y4m_input.h"
#include "render/pipeline/threaded_input.h"

namespace vistrace {

namespace {

// Reading on to a frame this far ahead is quicker than seeking to it.
constexpr int64_t READ_AHEAD_LIMIT = 48;

Result<std::unique_ptr<FrameInput>> open_input(const std::string& path, const ColourReading& reading) {
    if (has_extension(path, ".y4m")) {
        Result<std::unique_ptr<Y4mInput>> input = Y4mInput::open(path, reading);
        if (!input.ok()) return Failure{input.error()};
        return std::unique_ptr<FrameInput>(std::move(input.value()));
    }
    // Half the hardware threads, from 1 to 4: 6 give 3, 16 give 4, and an unknown count, reported
    // as 0, gives 1.
    const int32_t threads = std::clamp(static_cast<int32_t>(std::thread::hardware_concurrency()) / 2, 1, 4);
    Result<std::unique_ptr<LibavInput>> input = LibavInput::open(path, reading, threads);
    if (!input.ok()) return Failure{input.error()};
    return std::unique_ptr<FrameInput>(std::move(input.value()));
}

// Added when a frame enters the cache and subtracted when it leaves, so it must give the same
// figure both times; cached frames are const for that reason too.
size_t frame_bytes(const HostFrame& frame) { return frame.storage().size() * sizeof(YcPixel); }

}  // namespace

Result<std::unique_ptr<ClipFrames>> ClipFrames::open(const std::string& path, const ColourReading& reading,
                                                     size_t cache_bytes) {
    std::unique_ptr<ClipFrames> clip(new ClipFrames(path, reading, cache_bytes));
    // Opening the input at once makes an unreadable clip fail here. The opened input then becomes
    // the cursor for the asked colour, so its first frame needs no second opening.
    Result<std::unique_ptr<FrameInput>> input = open_input(path, reading);
    if (!input.ok()) return Failure{input.error()};
    clip->name_ = input.value()->name();
    clip->frame_count_ = input.value()->frame_count();
    Cursor& cursor = clip->cursors_[reading.host];
    cursor.input = std::move(input.value());
    // The thread keeps a plain pointer: the object stays put on the heap when its unique_ptr
    // moves, and the destructor joins the thread. It starts last, once the cursor is filled.
    ClipFrames* frames = clip.get();
    clip->ahead_thread_ = std::thread([frames] { frames->read_ahead_loop(); });
    return clip;
}

ClipFrames::~ClipFrames() {
    {
        // Setting the flag under the lock keeps it from falling between the thread's test and its
        // wait, where the wake-up would be lost. A frame being read is finished before the join
        // returns.
        const std::lock_guard<std::mutex> hold(ahead_lock_);
        closing_ = true;
    }
    ahead_wanted_.notify_all();
    if (ahead_thread_.joinable()) ahead_thread_.join();
}

void ClipFrames::read_ahead(int64_t first, int64_t count, HostColour host) {
    {
        const std::lock_guard<std::mutex> hold(ahead_lock_);
        // There is one wish, not a queue: a new one replaces what is left of the last.
        ahead_ = std::pair<Key, int64_t>{{host, first}, count};
    }
    ahead_wanted_.notify_all();
}

void ClipFrames::read_ahead_loop() {
    std::unique_lock<std::mutex> hold(ahead_lock_);
    while (true) {
        ahead_wanted_.wait(hold, [this] { return closing_ || ahead_.has_value(); });
        if (closing_) return;
        // A wish for 3 frames from 10 takes 10 now and leaves 2 frames from 11 for the next round.
        auto [key, count] = *ahead_;
        // One frame at a time, so a newer wish (or a request) replaces the rest of this one.
        ahead_ = count > 1 ? std::optional<std::pair<Key, int64_t>>({{key.first, key.second + 1}, count - 1}) : std::nullopt;
        // Decoding runs without the lock, so read_ahead() and the destructor need not wait for it
        // to post a wish or the closing flag.
        hold.unlock();
        // A frame that fails is reported when it is asked for.
        (void)frame(key.second, key.first).ok();
        hold.lock();
    }
}

ClipFrames::Cursor& ClipFrames::cursor(HostColour host) {
    const std::lock_guard<std::mutex> hold(cursors_lock_);
    return cursors_[host];  // std::map keeps its elements where they are
}

Result<StreamTraits> ClipFrames::traits(HostColour host) {
    Cursor& reader = cursor(host);
    const std::lock_guard<std::mutex> hold(reader.lock);
    // A colour not read yet gets its input here, standing at frame 0, and frame() goes on with the
    // same one.
    if (!reader.input) {
        ColourReading reading = reading_;
        reading.host = host;
        Result<std::unique_ptr<FrameInput>> input = open_input(path_, reading);
        if (!input.ok()) return Failure{input.error()};
        reader.input = std::move(input.value());
        reader.next = 0;
    }
    return reader.input->traits();
}

std::shared_ptr<const HostFrame> ClipFrames::cached(const Key& key) {
    const std::lock_guard<std::mutex> hold(cache_lock_);
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    // Moves the entry to the front as the most recently used. Splicing keeps list iterators valid,
    // so the index needs no change.
    recent_.splice(recent_.begin(), recent_, found->second);
    return found->second->second;
}

void ClipFrames::keep(const Key& key, std::shared_ptr<const HostFrame> frame) {
    const std::lock_guard<std::mutex> hold(cache_lock_);
    // After a reader starts again it may pass frames still held; adding one twice would count its
    // bytes twice and leave a list entry the index no longer points to.
    if (index_.count(key) != 0) return;
    cached_bytes_ += frame_bytes(*frame);
    recent_.emplace_front(key, std::move(frame));
    index_[key] = recent_.begin();
    // The newest frame stays even when it alone is over the limit.
    while (cached_bytes_ > cache_bytes_ && recent_.size() > 1) {
        // The size and the key are read from the last entry, so it is removed after both. With a
        // limit of 100 and frames of 40, the third makes 120 and the oldest goes, leaving 80. A
        // caller still holding that frame keeps it alive.
        cached_bytes_ -= frame_bytes(*recent_.back().second);
        index_.erase(recent_.back().first);
        recent_.pop_back();
    }
}

Result<std::shared_ptr<const HostFrame>> ClipFrames::frame(int64_t number, HostColour host) {
    // A null pointer in a successful result means the clip has no such frame; a Failure means that
    // reading went wrong.
    if (number < 0 || (frame_count_ && number >= *frame_count_)) return std::shared_ptr<const HostFrame>();
    const Key key{host, number};
    if (std::shared_ptr<const HostFrame> hit = cached(key)) return hit;
    Cursor& reader = cursor(host);
    const std::lock_guard<std::mutex> hold(reader.lock);
    if (std::shared_ptr<const HostFrame> hit = cached(key)) return hit;  // read meanwhile
    // With the next frame at 100, numbers 100 to 148 are reached by reading on, while 149 or 99
    // opens the input anew and skips from its start.
    if (!reader.input || number < reader.next || number - reader.next > READ_AHEAD_LIMIT) {
        reader.input.reset();
        ColourReading reading = reading_;
        reading.host = host;
        Result<std::unique_ptr<FrameInput>> input = open_input(path_, reading);
        if (!input.ok()) return Failure{input.error()};
        reader.input = std::move(input.value());
        reader.next = 0;
        if (number > 0) {
            Result<int64_t> skipped = reader.input->skip_to(number);
            if (!skipped.ok()) {
                // Dropping the input makes the next request open a new one, since the position
                // after a failure is not known.
                reader.input.reset();
                return Failure{skipped.error()};
            }
            reader.next = skipped.value();
            // Stopping short of the number means the material ended first.
            if (reader.next < number) return std::shared_ptr<const HostFrame>();
        }
    }
    // Frames read on the way are kept too: stepping back finds them.
    while (true) {
        // A new frame each round, because the cache keeps the one just read.
        auto picture = std::make_shared<HostFrame>();
        Result<bool> got = reader.input->read(*picture);
        if (!got.ok()) {
            reader.input.reset();
            return Failure{got.error()};
        }
        if (!got.value()) return std::shared_ptr<const HostFrame>();
        const int64_t read = reader.next++;
        keep({host, read}, picture);
        // Returned from the local pointer, so it does not matter if another colour's reader has
        // already pushed it out of the cache.
        if (read == number) return std::shared_ptr<const HostFrame>(std::move(picture));
    }
}

// Gives the caller a reader of its own from the first frame, apart from the cursors and the cache,
// so a long read through the clip does not disturb them.
Result<std::unique_ptr<FrameInput>> ClipFrames::open_reader(HostColour host, bool threaded) const {
    ColourReading reading = reading_;
    reading.host = host;
    Result<std::unique_ptr<FrameInput>> input = open_input(path_, reading);
    if (!input.ok() || !threaded) return input;
    // A sixth of the hardware threads, from 1 to 3: 12 give 2, and fewer than 12 give 1.
    const int32_t converters = std::clamp(static_cast<int32_t>(std::thread::hardware_concurrency()) / 6, 1, 3);
    return std::unique_ptr<FrameInput>(std::make_unique<ThreadedInput>(std::move(input.value()), converters, 3));
}

}  // namespace vistrace
