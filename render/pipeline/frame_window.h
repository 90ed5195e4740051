#pragma once
// The frames around the one being processed: the plug-in asks for up to
// --span frames before and after it, and the window answers from frames
// already read, each read from the input once. Frames that the window does
// not hold, before the start or past the end of the material, are answered
// as none, as the real host answers for frames outside the material.

#include <cstdint>
#include <vector>

#include "emuhost/host_frame.h"

namespace vistrace {

class FrameWindow {
public:
    explicit FrameWindow(int32_t capacity);

    // The slot frame `number` is to be read into. It replaces the frame
    // `capacity` numbers before and holds nothing until keep(number).
    HostFrame& slot(int32_t number);
    void keep(int32_t number);
    // Frame `number`, or null when the window does not hold it.
    const HostFrame* find(int32_t number) const;
    // Frame `number` to be changed in place; the window holds it no more.
    // Null when the window does not hold it.
    HostFrame* take(int32_t number);

private:
    struct Entry {
        int32_t number = -1;  // the frame the slot holds, -1 for none
        HostFrame frame;
    };
    Entry& entry(int32_t number) { return entries_[static_cast<size_t>(number) % entries_.size()]; }

    std::vector<Entry> entries_;
};

}  // namespace vistrace
