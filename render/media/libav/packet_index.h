#pragma once
// Every frame of a video stream as its packets list it, made by one pass
// over the packets without decoding: the presentation timestamps in order,
// so frame N is the Nth of them, and the key frames a decoder can start
// from. Seeking goes to the key frame before a frame and decodes forward.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/base/result.h"
#include "render/base/stop_token.h"

struct AVFormatContext;

namespace vistrace {

class PacketIndex {
public:
    // A packet a decoder can start from, as the demuxer gives it.
    struct KeyPacket {
        int64_t pts;
        int64_t dts;
    };

    // Reads every packet of stream `stream_index` of `format`, an open
    // context of its own (which this leaves at its end); `stop` ends the pass.
    static Result<PacketIndex> build(AVFormatContext& format, int stream_index, const StopToken& stop);

    // False where the packets carry no presentation timestamps (raw
    // elementary streams, AVI): frames are then counted as they decode.
    bool timed() const { return timed_; }
    // Numbers by timestamp no more (packets that are not whole frames).
    void count_only() { timed_ = false; }
    int64_t frame_count() const { return static_cast<int64_t>(presentation_.size()); }
    // Whether the file ends inside a picture's packet, which is then not listed (nor decoded).
    bool cut_off() const { return cut_off_.has_value(); }
    // The cut-off picture's packet, when `pts` names it.
    bool is_cut_off(int64_t pts, int64_t dts) const { return cut_off_ && pts == cut_off_->pts && dts == cut_off_->dts; }
    // The presentation timestamp of frame `number` (timed indexes only).
    int64_t pts_of(int64_t number) const { return presentation_[static_cast<size_t>(number)]; }
    // The frame whose presentation timestamp is `pts`, or the first after it.
    int64_t number_of(int64_t pts) const;
    // The last frame shown at or before timestamp `pts`, 0 before the first.
    int64_t number_at(int64_t pts) const;
    // The key packets to start decoding from for frame `number`, latest first.
    std::vector<KeyPacket> keys_before(int64_t number) const;

private:
    bool timed_ = false;
    std::optional<KeyPacket> cut_off_;  // its timestamps
    std::vector<int64_t> presentation_;  // in presentation order
    std::vector<KeyPacket> keys_;        // in decoding order
};

}  // namespace vistrace
