#pragma once
// What one plug-in instance keeps between processing calls. The DLL has one,
// the module's (host/lifecycle.h); the native build may hold several, one
// per host, each reached through the callbacks on an instance
// (host/callbacks.h). Its contents are the frame driver's: this layer
// owns the memory and its lifetime, not what it holds.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vistrace {

// Bytes an instance keeps for as long as it lives: zero at first, never reset.
inline constexpr size_t KEPT_BYTES = 64;

// The host usually hands frames of at most this size; opening an instance
// makes room for one.
inline constexpr int32_t USUAL_FRAME_COLUMNS = 856;
inline constexpr int32_t USUAL_FRAME_ROWS = 576;

// One heap block, sized by scratch_bytes (host/callbacks.h) for the frame
// extent it holds: made by open() for the usual frame, grown once when a
// larger frame first arrives and freed by close(). A failed allocation keeps
// the old block for the frames it fits and is not retried before the next
// open().
class PluginInstance {
public:
    PluginInstance() = default;
    ~PluginInstance() { close(); }
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    void open();   // on_init: a fresh block, any earlier one freed
    void close();  // on_exit: the block freed; the kept bytes stay

    // Whether the block has room for a width x height frame, growing it if
    // not; false outside open()..close() and when an allocation failed.
    bool reserve(int32_t width, int32_t height);

    // Valid after reserve() answered true: the block and the frame extent it
    // was sized for, at least the frame's in both directions.
    uint8_t* block() const { return block_; }
    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    // Changes whenever a new block is made, so that what was built in the
    // old one is known to be gone.
    uint32_t generation() const { return generation_; }

    alignas(8) std::array<std::byte, KEPT_BYTES> kept{};

private:
    bool allocate(int32_t columns, int32_t rows);

    uint8_t* block_ = nullptr;
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    uint32_t generation_ = 0;
    bool open_ = false;
    bool failed_ = false;
};

}  // namespace vistrace
