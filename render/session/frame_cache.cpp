#include "render/session/frame_cache.h"

#include <atomic>
#include <utility>

namespace vistrace {

const HostFrame* FrameCache::find(int32_t number) const {
    const auto found = frames_.find(number);
    return found == frames_.end() ? nullptr : found->second.get();
}

std::shared_ptr<const HostFrame> FrameCache::share(int32_t number) const {
    const auto found = frames_.find(number);
    return found == frames_.end() ? nullptr : found->second;
}

void FrameCache::use(int32_t first, int32_t last) {
    in_use_first_ = first;
    in_use_last_ = last;
    drop_beyond_limit();
}

HostFrame& FrameCache::slot(int32_t number) {
    forget(number);
    // Dropped before the slot is added, so the slot itself is never the one dropped.
    drop_beyond_limit();
    std::shared_ptr<HostFrame> frame = spare_ ? std::move(spare_) : std::make_shared<HostFrame>();
    return *frames_.emplace(number, std::move(frame)).first->second;
}

void FrameCache::forget(int32_t number) {
    const auto found = frames_.find(number);
    if (found == frames_.end()) return;
    keep_spare(std::move(found->second));
    frames_.erase(found);
}

// A buffer someone still holds is theirs: only one no one holds is reused.
void FrameCache::keep_spare(std::shared_ptr<HostFrame> frame) {
    if (frame.use_count() != 1) return;
    // What the last holder did with it, on its thread, happens before it is read into again.
    std::atomic_thread_fence(std::memory_order_acquire);
    spare_ = std::move(frame);
}

void FrameCache::drop_beyond_limit() {
    // A slot's size is known only once it is read into: count what the frames hold now.
    bytes_ = 0;
    for (const auto& [number, frame] : frames_) bytes_ += bytes_of(*frame);
    while (bytes_ > byte_limit_) {
        // The held frame farthest from the range in use, outside it.
        auto farthest = frames_.end();
        int64_t distance = 0;
        for (auto each = frames_.begin(); each != frames_.end(); ++each) {
            const int32_t number = each->first;
            if (number >= in_use_first_ && number <= in_use_last_) continue;
            const int64_t away = number < in_use_first_ ? int64_t{in_use_first_} - number : int64_t{number} - in_use_last_;
            if (away > distance) {
                distance = away;
                farthest = each;
            }
        }
        if (farthest == frames_.end()) return;  // everything held is in use
        bytes_ -= bytes_of(*farthest->second);
        keep_spare(std::move(farthest->second));
        frames_.erase(farthest);
    }
}

}  // namespace vistrace
