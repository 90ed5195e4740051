#include "scope/trace_scratch.h"

#include <cstring>
#include <type_traits>

#include "host/callbacks.h"
#include "scope/wave_runs.h"

namespace vistrace {

namespace {

static_assert(std::is_trivially_copyable_v<KeptTraces> && sizeof(KeptTraces) <= KEPT_BYTES);

constexpr int64_t LEVEL_TABLE_BYTES = static_cast<int64_t>(LEVEL_TABLE_ENTRIES * sizeof(int32_t));
constexpr int64_t VECTOR_TABLE_BYTES = static_cast<int64_t>(3 * VECTOR_TABLE_ENTRIES * sizeof(int32_t));
constexpr int64_t JOIN_MEMO_BYTES = static_cast<int64_t>(2 * JOIN_MEMO_ENTRIES * sizeof(uint32_t));
constexpr int64_t TABLE_BYTES = LEVEL_TABLE_BYTES + VECTOR_TABLE_BYTES + JOIN_MEMO_BYTES;

// Words of one bit per pixel.
int64_t mark_words(int64_t pixels) { return (pixels + 31) / 32; }

KeptTraces kept_of(const PluginInstance& instance) {
    KeptTraces kept;
    std::memcpy(&kept, instance.kept.data(), sizeof kept);
    return kept;
}

}  // namespace

// The tables, a bit of join marks per pixel, then 3 bytes of RGB, 1 of the
// second plane and 1 of the plane per pixel, and the plane's slack.
int64_t scratch_bytes(int32_t columns, int32_t rows) {
    const int64_t pixels = int64_t{columns} * rows;
    // Plane offsets are 32-bit: a frame of more pixels gets no block.
    if (pixels <= 0 || pixels > INT32_MAX || int64_t{columns} * 3 > INT32_MAX) return 0;
    return TABLE_BYTES + mark_words(pixels) * 4 + pixels * 5 + RUN_SLACK;
}

TraceScratch::TraceScratch(PluginInstance& instance) : KeptTraces(kept_of(instance)), instance_(instance) {}

TraceScratch::~TraceScratch() {
    const KeptTraces& kept = *this;
    std::memcpy(instance_.kept.data(), &kept, sizeof kept);
}

bool TraceScratch::reserve(int32_t width, int32_t height) {
    if (!instance_.reserve(width, height)) return false;
    uint8_t* const block = instance_.block();
    const int64_t pixels = int64_t{instance_.columns()} * instance_.rows();
    level_table_ = reinterpret_cast<int32_t*>(block);
    vector_tables_ = reinterpret_cast<int32_t*>(block + LEVEL_TABLE_BYTES);
    join_memo_ = reinterpret_cast<uint32_t*>(block + LEVEL_TABLE_BYTES + VECTOR_TABLE_BYTES);
    join_marks_ = reinterpret_cast<uint32_t*>(block + TABLE_BYTES);
    rgb_rows_ = block + TABLE_BYTES + mark_words(pixels) * 4;
    second_plane_ = rgb_rows_ + pixels * 3;
    plane_ = second_plane_ + pixels;
    columns_ = instance_.columns();
    if (generation != instance_.generation()) {
        // A new block: nothing is built in it yet, and its planes must start clear.
        generation = instance_.generation();
        level_axis_set = false;
        vector_axes_set = false;
        std::memset(second_plane_, 0, static_cast<size_t>(pixels) * 2);
    }
    return true;
}

}  // namespace vistrace
