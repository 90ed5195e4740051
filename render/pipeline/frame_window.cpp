/*
 * Keeps frames in a ring indexed by number modulo its size, with the stored number telling which
 * frame a slot holds.
 */
#include "render/pipeline/frame_window.h"

namespace vistrace {

FrameWindow::FrameWindow(int32_t capacity) : entries_(static_cast<size_t>(capacity < 1 ? 1 : capacity)) {}

HostFrame& FrameWindow::slot(int32_t number) {
    Entry& e = entry(number);
    // Cleared first so find() cannot return the slot while its picture is replaced.
    e.number = -1;
    return e.frame;
}

void FrameWindow::keep(int32_t number) { entry(number).number = number; }

const HostFrame* FrameWindow::find(int32_t number) const {
    if (number < 0) return nullptr;
    // With 5 entries, frames 2 and 7 share slot 2.
    const Entry& e = entries_[static_cast<size_t>(number) % entries_.size()];
    return e.number == number ? &e.frame : nullptr;
}

HostFrame* FrameWindow::take(int32_t number) {
    if (find(number) == nullptr) return nullptr;
    Entry& e = entry(number);
    e.number = -1;
    return &e.frame;
}

}  // namespace vistrace
