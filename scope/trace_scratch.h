#pragma once
// The traces' view of a plug-in instance's scratch: what they keep for as
// long as the instance lives (the cursor, and what the tables were built
// for), and the parts of its block: the level table, the vectorscope's
// tables and its memo of joins, the RGB rows of one frame and two planes of
// one byte per frame pixel.

#include <cstddef>
#include <cstdint>

#include "canvas/rgb_image.h"
#include "host/plugin_instance.h"

namespace vistrace {

// Where the traces plotted their last sample: zero when the instance is
// made, never reset. Every line starts with a lone point that does not read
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

// The vectorscope's memo of joins: pairs of plane offsets, a power of two of
// them, for a walk over one call's joins.
inline constexpr size_t JOIN_MEMO_ENTRIES = size_t{1} << 14;

// What the traces keep in an instance between calls. All zero is the state
// of a new instance.
struct KeptTraces {
    TraceCursor cursor;
    // The instance's block generation the tables were built in and the plane
    // was cleared in; the flags below hold only for that block.
    uint32_t generation;
    LevelAxis level_axis;
    bool level_axis_set;
    VectorAxes vector_axes;
    bool vector_axes_set;
};

// One processing call's hold on an instance's scratch: the kept state is
// read when it is made and written back when it ends, so one call at a time
// may hold an instance.
class TraceScratch : public KeptTraces {
public:
    explicit TraceScratch(PluginInstance& instance);
    ~TraceScratch();
    TraceScratch(const TraceScratch&) = delete;
    TraceScratch& operator=(const TraceScratch&) = delete;

    // Whether the block has room for a width x height frame (growing it if
    // not); the parts below are valid once it answered true.
    bool reserve(int32_t width, int32_t height);

    // Level position of each level (times level_axis.step), indexed by the
    // level itself; its axis is level_axis, valid once level_axis_set.
    int32_t* level_positions() const { return level_table_ - LOWEST_LEVEL; }
    // Column of each Cb, row of each Cr and its plane offset (indexed by the
    // signed value), for vector_axes, valid once vector_axes_set.
    int32_t* vector_columns() const { return vector_tables_ + VECTOR_TABLE_ENTRIES / 2; }
    int32_t* vector_rows() const { return vector_tables_ + VECTOR_TABLE_ENTRIES + VECTOR_TABLE_ENTRIES / 2; }
    int32_t* vector_row_offsets() const { return vector_tables_ + 2 * VECTOR_TABLE_ENTRIES + VECTOR_TABLE_ENTRIES / 2; }
    // JOIN_MEMO_ENTRIES pairs of words, and a bit per frame pixel (in words):
    // the vectorscope's, for one call at a time.
    uint32_t* join_memo() const { return join_memo_; }
    uint32_t* join_marks() const { return join_marks_; }
    // Row r of the frame converted to RGB.
    RgbPixel* rgb_row(int32_t r) const {
        return reinterpret_cast<RgbPixel*>(rgb_rows_ + static_cast<intptr_t>(r) * columns_ * 3);
    }
    RgbImage rgb_view(int32_t width, int32_t height) const {
        return RgbImage{reinterpret_cast<RgbPixel*>(rgb_rows_), width, height, columns_};
    }
    // One byte per frame pixel; all zero between calls.
    uint8_t* plane() const { return plane_; }
    // As many bytes again, for a trace that paints across the first plane
    // too; all zero between calls.
    uint8_t* second_plane() const { return second_plane_; }

private:
    PluginInstance& instance_;
    int32_t* level_table_ = nullptr;
    int32_t* vector_tables_ = nullptr;
    uint32_t* join_memo_ = nullptr;
    uint32_t* join_marks_ = nullptr;
    uint8_t* rgb_rows_ = nullptr;
    uint8_t* second_plane_ = nullptr;
    uint8_t* plane_ = nullptr;
    int32_t columns_ = 0;  // frame columns the block holds
};

}  // namespace vistrace
