#include "host/plugin_instance.h"

#include <algorithm>
#include <new>

#include "host/callbacks.h"

namespace vistrace {

bool PluginInstance::allocate(int32_t columns, int32_t rows) {
    const int64_t total = scratch_bytes(columns, rows);
    auto* bytes = total > 0 && total <= static_cast<int64_t>(PTRDIFF_MAX)
                      ? new (std::nothrow) uint8_t[static_cast<size_t>(total)]
                      : nullptr;
    if (bytes == nullptr) {
        failed_ = true;
        return false;
    }
    delete[] block_;
    block_ = bytes;
    columns_ = columns;
    rows_ = rows;
    ++generation_;
    return true;
}

void PluginInstance::open() {
    close();  // a second open without close must not leak the first block
    open_ = true;
    allocate(USUAL_FRAME_COLUMNS, USUAL_FRAME_ROWS);
}

void PluginInstance::close() {
    delete[] block_;
    block_ = nullptr;
    columns_ = 0;
    rows_ = 0;
    open_ = false;
    failed_ = false;
}

bool PluginInstance::reserve(int32_t width, int32_t height) {
    if (!open_) return false;
    if (block_ != nullptr && width <= columns_ && height <= rows_) return true;
    // A failed growth keeps the old, smaller block for the frames it fits.
    if (failed_) return false;
    return allocate(std::max(width, columns_), std::max(height, rows_));
}

}  // namespace vistrace
