#pragma once
// Frames of the material by number, held up to a limit of bytes, so a viewer
// that steps back and forth reads each frame once. When the limit is passed,
// the frames farthest from the ones in use go first; frames in use (the
// window of the frame being shown) are never dropped. A frame handed out by
// share() stays whole for its holder after the cache dropped it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "emuhost/host_frame.h"

namespace vistrace {

class FrameCache {
public:
    // About 1 GiB: over a hundred 1080p frames, a few dozen UHD ones.
    static constexpr size_t DEFAULT_BYTES = size_t{1} << 30;

    explicit FrameCache(size_t byte_limit = DEFAULT_BYTES) : byte_limit_(byte_limit) {}

    // Frame `number`, or null when the cache does not hold it.
    const HostFrame* find(int32_t number) const;
    // The same, kept for the caller however long it holds it.
    std::shared_ptr<const HostFrame> share(int32_t number) const;
    // Frames first..last are in use: never dropped until another range is.
    void use(int32_t first, int32_t last);
    // A frame to read frame `number` into, held from now on (the buffer of
    // a dropped frame when no one holds it any longer). Drops frames beyond
    // the limit first.
    HostFrame& slot(int32_t number);
    // No longer holds frame `number` (its read failed or found the end).
    void forget(int32_t number);

    size_t bytes() const { return bytes_; }
    size_t size() const { return frames_.size(); }
    size_t limit() const { return byte_limit_; }

private:
    static size_t bytes_of(const HostFrame& frame) { return frame.storage().size() * sizeof(YcPixel); }
    void drop_beyond_limit();
    void keep_spare(std::shared_ptr<HostFrame> frame);

    size_t byte_limit_;
    size_t bytes_ = 0;
    std::map<int32_t, std::shared_ptr<HostFrame>> frames_;
    std::shared_ptr<HostFrame> spare_;  // the buffer of the frame dropped last, for reuse
    int32_t in_use_first_ = 0, in_use_last_ = -1;
};

}  // namespace vistrace
