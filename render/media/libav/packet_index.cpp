/*
 * Lists a stream's frames from its packets alone and translates between frame numbers and
 * timestamps. build() collects timestamps and key packets in decoding order, takes a cut-off last
 * packet back out, then sorts the timestamps, so that a frame's number is its position in the
 * sorted list. The number lookups are binary searches on that list, and keys_before() turns a
 * number back into a timestamp to pick the key packets at or before it.
 */
#include "render/media/libav/packet_index.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>


namespace vistrace {

Result<PacketIndex> PacketIndex::build(AVFormatContext& format, int stream_index, const StopToken& stop) {
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        format.streams[i]->discard = static_cast<int>(i) == stream_index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    PacketIndex index;
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) return Failure{"out of memory"};
    bool timed = true;
    bool last_key = false, last_short = false;
    KeyPacket last{};
    while (av_read_frame(&format, packet) >= 0) {
        // Packets flagged for discard are decoded but not shown, so counting them would shift the
        // frame numbers.
        if (packet->stream_index == stream_index && (packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
            if (packet->pts == AV_NOPTS_VALUE) timed = false;
            index.presentation_.push_back(packet->pts);
            last_key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (last_key) index.keys_.push_back(KeyPacket{packet->pts, packet->dts});
            last_short = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
            last = KeyPacket{packet->pts, packet->dts};
        }
        av_packet_unref(packet);
        if (stop.stop_requested()) {
            av_packet_free(&packet);
            return Failure{"stopped"};
        }
    }
    av_packet_free(&packet);
    // The end of the file cut the last picture short: it is no frame of the material.
    if (last_short) {
        // Has to happen before the sort, while the packet read last is still at the back of both
        // lists.
        index.cut_off_ = last;
        index.presentation_.pop_back();
        if (last_key) index.keys_.pop_back();
    }
    std::sort(index.presentation_.begin(), index.presentation_.end());
    // Two frames at one time cannot be told apart by their timestamps.
    timed = timed && std::adjacent_find(index.presentation_.begin(), index.presentation_.end()) ==
                         index.presentation_.end();
    // Without a key packet keys_before() would have nothing to return, so such a stream is not
    // timed either.
    index.timed_ = timed && !index.keys_.empty();
    return index;
}

// With times 0, 40 and 80, a pts of 50 gives 2, and 90 gives 3, which is frame_count() and names
// no frame.
int64_t PacketIndex::number_of(int64_t pts) const {
    return std::lower_bound(presentation_.begin(), presentation_.end(), pts) - presentation_.begin();
}

// With times 0, 40 and 80, a pts of 50 gives 1 and 90 gives 2.
int64_t PacketIndex::number_at(int64_t pts) const {
    const int64_t after = std::upper_bound(presentation_.begin(), presentation_.end(), pts) - presentation_.begin();
    return after > 0 ? after - 1 : 0;
}

std::vector<PacketIndex::KeyPacket> PacketIndex::keys_before(int64_t number) const {
    const int64_t target = pts_of(number);
    std::vector<KeyPacket> keys;
    for (auto key = keys_.rbegin(); key != keys_.rend(); ++key) {
        if (key->pts <= target) keys.push_back(*key);
    }
    return keys;
}

}  // namespace vistrace
