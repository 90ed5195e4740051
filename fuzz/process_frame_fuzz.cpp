// Fuzzes the plug-in through the emulated host: frame geometry, all sixteen
// settings as any 32-bit value, the saving flag, pixel content, missing
// neighbour frames, the load/unload order and failing allocations. Aborts on
// any write outside what a call may change, and on any result other than 1.
//
// Input: up to MAX_EVENTS events, each a kind byte followed, for a frame, by
// a FrameEvent record and a pixel pattern (see read_frame_event); missing
// bytes read as zero.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "emuhost/emulated_host.h"
#include "host/filter_table.h"

using namespace vistrace;

namespace {

// While set, every nothrow array allocation fails: the way the plug-in
// allocates its RGB rows.
bool allocations_fail = false;

constexpr int32_t MAX_EVENTS = 4;
constexpr int32_t MAX_EXTENT = 2048;
// A call's work grows with width x height x (width + height): every sample
// of every line may be joined to its predecessor across the whole frame.
// Bounding that keeps an input in the tens of milliseconds.
constexpr int64_t WORK_BUDGET = int64_t{1} << 21;
// A large frame, one input in sixteen, reaches the sizes where the
// vectorscope's square outgrows the canvas (1022 x 1022 and up). It holds a
// single colour and has no neighbours, so its joins stay short.
constexpr int64_t MAX_LARGE_PIXELS = int64_t{1} << 21;
constexpr uint8_t LARGE_SHAPE = 5;
constexpr YcPixel CANARY = {-23131, 23130, -91};

void fail(const char* what) {
    std::fprintf(stderr, "process_frame_fuzz: %s\n", what);
    std::abort();
}

// Reads the input front to back; past the end every value is zero.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return size_ == 0; }
    template <typename T>
    T take() {
        std::array<uint8_t, sizeof(T)> bytes{};
        const size_t n = std::min(size_, sizeof(T));
        std::memcpy(bytes.data(), data_, n);
        data_ += n;
        size_ -= n;
        T value;
        std::memcpy(&value, bytes.data(), sizeof(T));
        return value;
    }
    std::vector<uint8_t> take_bytes(size_t count) {
        const size_t n = std::min(size_, count);
        std::vector<uint8_t> bytes(data_, data_ + n);
        data_ += n;
        size_ -= n;
        return bytes;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

// How a frame's request breaks the host's usual promises, if it does.
enum class GeometryFault { None, NoColumns, NoRows, StrideBelowWidth, MaxHeightBelowHeight };

struct FrameEvent {
    int32_t width, height, stride, max_height;
    GeometryFault fault;
    bool large;           // a large frame of one colour
    int32_t number;
    uint16_t neighbours;  // bit i: the host has frame number + k, k = -5..-1 for i = 0..4, 1..5 for i = 5..9
    bool saving;
    std::array<int32_t, TRACK_COUNT> tracks;
    std::array<int32_t, CHECK_COUNT> checks;
    std::vector<uint8_t> pattern;  // YcPixels, repeated over every frame
};

// 1..2048; the values 1..2047 stand for themselves, so the fuzzer can put a
// size it saw compared straight into the input.
int32_t extent(uint16_t raw) {
    const int32_t value = raw % MAX_EXTENT;
    return value == 0 ? MAX_EXTENT : value;
}

FrameEvent read_frame_event(ByteReader& in) {
    FrameEvent event{};
    event.width = extent(in.take<uint16_t>());
    event.height = extent(in.take<uint16_t>());
    const int32_t stride_extra = in.take<uint8_t>() % 17;
    const int32_t rows_extra = in.take<uint8_t>() % 5;
    const uint8_t shape = in.take<uint8_t>() % 16;
    event.large = shape == LARGE_SHAPE;
    const auto too_much = [&event] {
        const int64_t pixels = int64_t{event.width} * event.height;
        return event.large ? pixels > MAX_LARGE_PIXELS : pixels * (event.width + event.height) > WORK_BUDGET;
    };
    while (event.height > 1 && too_much()) --event.height;
    while (event.width > 1 && too_much()) --event.width;
    event.stride = event.width + stride_extra;
    event.max_height = event.height + rows_extra;
    // Mostly well-formed; one shape in four breaks the geometry.
    switch (shape) {
        case 1:
            event.fault = GeometryFault::NoColumns;
            event.width = -(stride_extra % 3);
            break;
        case 2:
            event.fault = GeometryFault::NoRows;
            event.height = -(rows_extra % 3);
            break;
        case 3:
            event.fault = GeometryFault::StrideBelowWidth;
            event.width += 1 + stride_extra;
            break;
        case 4:
            event.fault = GeometryFault::MaxHeightBelowHeight;
            event.height += 1 + rows_extra;
            break;
        default: event.fault = GeometryFault::None;
    }
    event.number = in.take<int32_t>();
    const uint16_t neighbours = in.take<uint16_t>();
    event.neighbours = event.large ? 0 : neighbours;
    event.saving = (in.take<uint8_t>() & 1) != 0;
    for (int32_t& value : event.tracks) value = in.take<int32_t>();
    for (int32_t& value : event.checks) value = in.take<int32_t>();
    event.pattern = in.take_bytes(in.take<uint16_t>());
    return event;
}

HostFrame guarded_frame(const FrameEvent& event, size_t pattern_offset) {
    const int32_t guard = 2 * event.stride + 16;
    HostFrame frame(event.width, event.height, event.stride, event.max_height, CANARY, guard);
    const size_t available = event.pattern.size() / sizeof(YcPixel);
    const size_t pattern_pixels = event.large ? std::min<size_t>(available, 1) : available;
    if (event.fault != GeometryFault::None || pattern_pixels == 0) return frame;
    // The pattern repeated to cover any row from any starting pixel: one copy per row.
    std::vector<YcPixel> repeated(pattern_pixels + static_cast<size_t>(event.width));
    for (size_t i = 0; i < repeated.size(); ++i) {
        std::memcpy(&repeated[i], event.pattern.data() + (i % pattern_pixels) * sizeof(YcPixel), sizeof(YcPixel));
    }
    const auto width = static_cast<size_t>(event.width);
    for (int32_t y = 0; y < event.height; ++y) {
        const size_t start = (pattern_offset + static_cast<size_t>(y) * width) % pattern_pixels;
        std::memcpy(&frame.at(0, y), &repeated[start], width * sizeof(YcPixel));
    }
    return frame;
}

// Every element of the buffer, guards included, is `pixel`.
bool holds_only(const HostFrame& frame, YcPixel pixel) {
    return std::all_of(frame.storage().begin(), frame.storage().end(), [pixel](const YcPixel& p) {
        return p.y == pixel.y && p.cb == pixel.cb && p.cr == pixel.cr;
    });
}

bool same_storage(const HostFrame& frame, std::span<const YcPixel> before) {
    return std::memcmp(frame.storage().data(), before.data(), before.size() * sizeof(YcPixel)) == 0;
}

// Position display may only invert the low twelve bits of Y.
bool only_luma_marked(const HostFrame& frame, const HostFrame& before) {
    for (int32_t y = 0; y < frame.height(); ++y) {
        for (int32_t x = 0; x < frame.width(); ++x) {
            const YcPixel& now = frame.at(x, y);
            const YcPixel& was = before.at(x, y);
            if (now.cb != was.cb || now.cr != was.cr) return false;
            if (now.y != was.y && now.y != static_cast<int16_t>(was.y ^ 0x0FFF)) return false;
        }
    }
    return true;
}

void run_frame(EmulatedHost& host, const FrameEvent& event) {
    for (int32_t i = 0; i < TRACK_COUNT; ++i) host.set_track(i, event.tracks[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < CHECK_COUNT; ++i) host.set_check(i, event.checks[static_cast<size_t>(i)]);
    host.set_saving(event.saving);

    const bool untouched = event.saving || event.fault != GeometryFault::None;
    const bool position = event.checks[CHECK_POSITION] == 1;
    HostFrame edit = guarded_frame(event, 0);
    HostFrame temp(event.width, event.height, event.stride, event.max_height, CANARY, 2 * event.stride + 16);
    const HostFrame edit_before = edit;
    // Neighbours are made when first asked for, with a copy to compare against afterwards.
    struct Neighbour {
        std::unique_ptr<HostFrame> frame;
        std::vector<YcPixel> before;
    };
    std::array<Neighbour, 2 * MAX_SPAN> neighbours;
    host.set_frame_source([&](int32_t number) -> const HostFrame* {
        if (untouched || position) fail("asked for another frame without drawing a monitor");
        const int64_t k = int64_t{number} - event.number;
        if (k == 0 || k < -MAX_SPAN || k > MAX_SPAN) fail("asked for a frame outside the cached window");
        const auto i = static_cast<size_t>(k < 0 ? k + MAX_SPAN : k + MAX_SPAN - 1);
        if (((event.neighbours >> i) & 1) == 0) return nullptr;
        Neighbour& neighbour = neighbours[i];
        if (!neighbour.frame) {
            neighbour.frame = std::make_unique<HostFrame>(guarded_frame(event, 7 * (i + 1)));
            neighbour.before.assign(neighbour.frame->storage().begin(), neighbour.frame->storage().end());
        }
        return neighbour.frame.get();
    });
    const EmulatedHost::Outcome outcome = host.process(event.number, edit, temp);
    host.set_frame_source(nullptr);

    if (outcome.result != 1) fail("result other than 1");
    for (const Neighbour& neighbour : neighbours) {
        if (neighbour.frame && !same_storage(*neighbour.frame, neighbour.before)) fail("wrote to a neighbour frame");
    }
    if (untouched || position) {
        if (outcome.result_in_temp) fail("exchanged the images of an untouched or marked frame");
        if (!holds_only(temp, CANARY)) fail("wrote to the temp image of an untouched or marked frame");
    }
    if (untouched) {
        if (!same_storage(edit, edit_before.storage())) fail("wrote to a frame it should leave untouched");
    } else if (position) {
        if (!edit.outside_holds(CANARY)) fail("position display wrote outside the picture");
        if (!only_luma_marked(edit, edit_before)) fail("position display changed more than the low bits of Y");
    } else {
        if (!outcome.result_in_temp) fail("drew a monitor without exchanging the images");
        if (!same_storage(edit, edit_before.storage())) fail("wrote to the edit image while drawing the monitor");
        if (!temp.outside_holds(CANARY)) fail("drew outside the picture of the canvas");
    }
}

}  // namespace

// Replaces the nothrow array allocation so an input can make it fail.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (allocations_fail) return nullptr;
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static EmulatedHost host(GetFilterTable());
    ByteReader in(data, size);
    host.exit();  // every input starts from the state at load: no RGB rows
    for (int32_t events = 0; events < MAX_EVENTS && !in.empty(); ++events) {
        const uint8_t kind = in.take<uint8_t>();
        allocations_fail = (kind & 4) != 0;
        switch (kind & 3) {
            case 0:
                if (host.init() != 1) fail("on_init result other than 1");
                break;
            case 1:
                if (host.exit() != 1) fail("on_exit result other than 1");
                break;
            default: run_frame(host, read_frame_event(in));
        }
        allocations_fail = false;
    }
    host.exit();
    return 0;
}
