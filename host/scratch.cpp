#include "host/scratch.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vistrace {

namespace {

constexpr int64_t LEVEL_TABLE_BYTES = static_cast<int64_t>(LEVEL_TABLE_ENTRIES * sizeof(int32_t));
constexpr int64_t VECTOR_TABLE_BYTES = static_cast<int64_t>(3 * VECTOR_TABLE_ENTRIES * sizeof(int32_t));
constexpr int64_t TABLE_BYTES = LEVEL_TABLE_BYTES + VECTOR_TABLE_BYTES;

}  // namespace

bool Scratch::allocate(int32_t columns, int32_t rows) {
    const int64_t pixels = int64_t{columns} * rows;
    // The tables, then 3 bytes of RGB and 1 of plane per pixel.
    const int64_t total = TABLE_BYTES + pixels * 4;
    // Plane offsets are 32-bit: a frame of more pixels gets no block.
    const bool fits = pixels > 0 && pixels <= INT32_MAX && int64_t{columns} * 3 <= INT32_MAX &&
                      total <= static_cast<int64_t>(PTRDIFF_MAX);
    auto* bytes = fits ? new (std::nothrow) uint8_t[static_cast<size_t>(total)] : nullptr;
    if (bytes == nullptr) {
        failed_ = true;
        return false;
    }
    delete[] block_;
    block_ = bytes;
    level_table_ = reinterpret_cast<int32_t*>(bytes);
    vector_tables_ = reinterpret_cast<int32_t*>(bytes + LEVEL_TABLE_BYTES);
    rgb_rows_ = bytes + TABLE_BYTES;
    plane_ = rgb_rows_ + pixels * 3;
    std::memset(plane_, 0, static_cast<size_t>(pixels));
    level_axis_set = false;
    vector_axes_set = false;
    columns_ = columns;
    rows_ = rows;
    return true;
}

void Scratch::open() {
    close();  // a second open without close must not leak the first block
    open_ = true;
    allocate(RGB_ROW_BUFFER_COLUMNS, RGB_ROW_BUFFER_ROWS);
}

void Scratch::close() {
    delete[] block_;
    block_ = nullptr;
    level_table_ = nullptr;
    vector_tables_ = nullptr;
    rgb_rows_ = nullptr;
    plane_ = nullptr;
    columns_ = 0;
    rows_ = 0;
    open_ = false;
    failed_ = false;
    level_axis_set = false;
    vector_axes_set = false;
}

bool Scratch::reserve(int32_t width, int32_t height) {
    if (!open_) return false;
    if (block_ != nullptr && width <= columns_ && height <= rows_) return true;
    // A failed growth keeps the old, smaller block for the frames it fits.
    if (failed_) return false;
    return allocate(std::max(width, columns_), std::max(height, rows_));
}

}  // namespace vistrace
