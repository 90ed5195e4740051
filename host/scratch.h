#pragma once
// The plug-in's scratch: everything a processing call keeps between calls
// or needs more of than a stack holds. One object, owned by the lifecycle
// and handed down by the frame driver; no drawing code keeps state of its own.

#include <cstddef>
#include <cstdint>

#include "canvas/rgb_image.h"
#include "host/host_records.h"

namespace vistrace {

// Where the traces plotted their last sample, kept for the whole time the
// module is loaded. Every line starts with a lone point that does not read
// it, so nothing left from an earlier line, frame or call ever shows.
struct TraceCursor {
    int32_t vector_col;    // vectorscope: canvas column of the last sample
    int32_t vector_row;    // vectorscope: canvas row of the last sample
    int32_t level_pos[3];  // waveform: level-axis position of each channel's last sample
};

// Entries of the waveform's level table: one per level a sample can give,
// a signed 16-bit component plus a channel offset of at most 2049.
inline constexpr int32_t LOWEST_LEVEL = -32768;
inline constexpr int32_t HIGHEST_LEVEL = 32767 + 2049;
inline constexpr size_t LEVEL_TABLE_ENTRIES = HIGHEST_LEVEL - LOWEST_LEVEL + 1;

// The level axis a level table was built for.
struct LevelAxis {
    float scale;
    int32_t level_full;
    int32_t last;  // extent - 1
    int32_t step;  // the table holds each position times this: plane bytes from one position to the next
    bool vertical;

    bool operator==(const LevelAxis&) const = default;
};

// The vectorscope's tables: the canvas column of every Cb, the canvas row of
// every Cr and that row's first byte in a canvas-shaped plane, for the
// canvas size they were built for.
inline constexpr size_t VECTOR_TABLE_ENTRIES = 65536;
struct VectorAxes {
    int32_t width;
    int32_t height;

    bool operator==(const VectorAxes&) const = default;
};

// The host usually hands frames of at most this size; on_init makes room for one.
inline constexpr int32_t RGB_ROW_BUFFER_ROWS = 576;
inline constexpr int32_t RGB_ROW_BUFFER_COLUMNS = 856;
inline constexpr int32_t RGB_ROW_BUFFER_ROW_BYTES = RGB_ROW_BUFFER_COLUMNS * 3;  // 2568

// One heap block holds the level table, the vectorscope's tables, the RGB
// rows of one frame and a plane of one byte per frame pixel. It is made by open() for an 856 x 576
// frame, grown once when a larger frame first arrives and freed by close().
// A failed allocation keeps the old block for the frames it fits and is not
// retried before the next open().
class Scratch {
public:
    Scratch() = default;
    ~Scratch() { close(); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    void open();   // on_init: a fresh block, any earlier one freed
    void close();  // on_exit: the block freed; the cursor stays

    // Whether the block has room for a width x height frame, growing it if
    // not; false outside open()..close() and when an allocation failed.
    bool reserve(int32_t width, int32_t height);

    // Kept for as long as the module is loaded: zero at load, never reset.
    TraceCursor cursor{};

    // The block's parts; valid after reserve() answered true for the frame.
    // Level position of each level (times level_axis.step), indexed by the level itself; the axis
    // of its contents is level_axis, valid once level_axis_set.
    int32_t* level_positions() const { return level_table_ - LOWEST_LEVEL; }
    LevelAxis level_axis{};
    bool level_axis_set = false;
    // Column of each Cb, row of each Cr and its plane offset (indexed by the signed value),
    // for vector_axes, valid once vector_axes_set.
    int32_t* vector_columns() const { return vector_tables_ + VECTOR_TABLE_ENTRIES / 2; }
    int32_t* vector_rows() const { return vector_tables_ + VECTOR_TABLE_ENTRIES + VECTOR_TABLE_ENTRIES / 2; }
    int32_t* vector_row_offsets() const { return vector_tables_ + 2 * VECTOR_TABLE_ENTRIES + VECTOR_TABLE_ENTRIES / 2; }
    VectorAxes vector_axes{};
    bool vector_axes_set = false;
    // Row r of the frame converted to RGB; rows are rgb_row_bytes apart.
    RgbPixel* rgb_row(int32_t r) const {
        return reinterpret_cast<RgbPixel*>(rgb_rows_ + static_cast<intptr_t>(r) * rgb_row_bytes());
    }
    int32_t rgb_row_bytes() const { return columns_ * 3; }
    RgbImage rgb_view(int32_t width, int32_t height) const {
        return RgbImage{reinterpret_cast<RgbPixel*>(rgb_rows_), width, height, columns_};
    }
    // One byte per frame pixel; all zero between calls.
    uint8_t* plane() const { return plane_; }
    int64_t plane_bytes() const { return int64_t{columns_} * rows_; }

private:
    bool allocate(int32_t columns, int32_t rows);

    uint8_t* block_ = nullptr;
    int32_t* level_table_ = nullptr;
    int32_t* vector_tables_ = nullptr;
    uint8_t* rgb_rows_ = nullptr;
    uint8_t* plane_ = nullptr;
    int32_t columns_ = 0;  // frame size the block holds
    int32_t rows_ = 0;
    bool open_ = false;
    bool failed_ = false;
};

}  // namespace vistrace
