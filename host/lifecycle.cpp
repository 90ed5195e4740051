#include "host/lifecycle.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace {

RgbRowBuffer rgb_rows;

bool allocate(int32_t columns, int32_t rows) {
    const int64_t row_bytes = static_cast<int64_t>(columns) * 3;
    const int64_t total = row_bytes * rows;
    const bool fits = total > 0 && row_bytes <= INT32_MAX && total <= static_cast<int64_t>(PTRDIFF_MAX);
    auto* bytes = fits ? new (std::nothrow) uint8_t[static_cast<size_t>(total)] : nullptr;
    if (bytes == nullptr) {
        rgb_rows.failed = true;
        return false;
    }
    delete[] rgb_rows.bytes;
    rgb_rows.bytes = bytes;
    rgb_rows.row_bytes = static_cast<int32_t>(row_bytes);
    rgb_rows.rows = rows;
    rgb_rows.columns = columns;
    return true;
}

void release() {
    delete[] rgb_rows.bytes;
    rgb_rows = RgbRowBuffer{};
}

}  // namespace

const RgbRowBuffer* rgb_row_buffer_for(int32_t width, int32_t height) {
    if (!rgb_rows.active) return nullptr;
    if (rgb_rows.bytes != nullptr && width <= rgb_rows.columns && height <= rgb_rows.rows) return &rgb_rows;
    // A failed growth keeps the old, smaller buffer for the frames it fits.
    if (rgb_rows.failed) return nullptr;
    const int32_t columns = width > rgb_rows.columns ? width : rgb_rows.columns;
    const int32_t rows = height > rgb_rows.rows ? height : rgb_rows.rows;
    return allocate(columns, rows) ? &rgb_rows : nullptr;
}

int32_t on_init(FilterInstance* /*instance*/) {
    release();  // a second on_init without on_exit must not leak the first block
    rgb_rows.active = true;
    allocate(RGB_ROW_BUFFER_COLUMNS, RGB_ROW_BUFFER_ROWS);
    return 1;
}

int32_t on_exit(FilterInstance* /*instance*/) {
    release();
    return 1;
}
