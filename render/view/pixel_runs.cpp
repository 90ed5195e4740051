#include "render/view/pixel_runs.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "emuhost/rgb_conversion.h"
#include "render/base/run_parts.h"

namespace vistrace {

namespace {

// Rows fewer than this are not worth a thread.
constexpr int32_t ROWS_PER_THREAD = 64;
// Identical pixels in a row end a run of single ones: a shorter repeat costs more than it saves.
constexpr size_t SHORTEST_REPEAT = 3;
// Slots of the table of colours, a power of two well above the most a palette holds.
constexpr size_t COLOUR_SLOTS = 1024;
constexpr uint32_t NO_COLOUR = 0xffffffff;
// Conversions remembered while a picture's rows are converted (a monitor's pens and their blends).
constexpr size_t REMEMBERED_CONVERSIONS = 64;

// R, G and B in the low three bytes.
uint32_t packed(const RgbPixel& pixel) {
    return uint32_t{pixel.r} | uint32_t{pixel.g} << 8 | uint32_t{pixel.b} << 16;
}

// Up to MAX_PALETTE colours with their indices; full once it would need more.
class ColourTable {
public:
    ColourTable() { slots_.fill(NO_COLOUR); }

    // False once the colours are too many for a palette.
    bool add(uint32_t colour) {
        size_t at = slot_of(colour);
        if (slots_[at] == colour) return true;
        if (colours_.size() == MAX_PALETTE) return false;
        slots_[at] = colour;
        indices_[at] = static_cast<uint8_t>(colours_.size());
        colours_.push_back(colour);
        return true;
    }
    uint8_t index(uint32_t colour) const { return indices_[slot_of(colour)]; }
    const std::vector<uint32_t>& colours() const { return colours_; }

private:
    size_t slot_of(uint32_t colour) const {
        size_t at = (colour * 2654435761u) >> 22;  // the top ten bits of a multiplicative hash
        while (slots_[at] != colour && slots_[at] != NO_COLOUR) at = (at + 1) & (COLOUR_SLOTS - 1);
        return at;
    }

    std::array<uint32_t, COLOUR_SLOTS> slots_;
    std::array<uint8_t, COLOUR_SLOTS> indices_{};
    std::vector<uint32_t> colours_;
};

void put_count(std::string& out, size_t count, bool each) {
    uint64_t value = uint64_t{count - 1} << 1 | (each ? 1 : 0);
    while (value >= 0x80) {
        out.push_back(static_cast<char>(0x80 | (value & 0x7f)));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void put_colour(std::string& out, uint32_t colour) {
    out.push_back(static_cast<char>(colour & 0xff));
    out.push_back(static_cast<char>((colour >> 8) & 0xff));
    out.push_back(static_cast<char>((colour >> 16) & 0xff));
}

// The RGB of rows first..end of the picture, one after the other, and whether their colours fit a
// palette (those are added to `table`).
std::vector<uint32_t> rgb_rows(const HostFrame& frame, int32_t first, int32_t end, ColourTable& table, bool& few) {
    std::vector<uint32_t> colours(static_cast<size_t>(frame.width()) * static_cast<size_t>(end - first));
    std::array<YcPixel, REMEMBERED_CONVERSIONS> converted{};
    std::array<uint32_t, REMEMBERED_CONVERSIONS> conversion{};
    std::array<bool, REMEMBERED_CONVERSIONS> remembered{};
    uint32_t* to = colours.data();
    uint32_t last = NO_COLOUR;
    few = true;
    YcPixel previous{};
    bool any = false;
    for (int32_t y = first; y < end; ++y) {
        const YcPixel* row = &frame.at(0, y);
        for (int32_t x = 0; x < frame.width(); ++x) {
            const YcPixel& pixel = row[x];
            // Most pixels are the one before (a monitor's black): nothing to convert or count.
            if (any && pixel.y == previous.y && pixel.cb == previous.cb && pixel.cr == previous.cr) {
                *to++ = last;
                continue;
            }
            any = true;
            previous = pixel;
            const size_t slot = static_cast<size_t>(pixel.y * 7 + pixel.cb * 3 + pixel.cr) % REMEMBERED_CONVERSIONS;
            const YcPixel& held = converted[slot];
            if (!remembered[slot] || held.y != pixel.y || held.cb != pixel.cb || held.cr != pixel.cr) {
                converted[slot] = pixel;
                conversion[slot] = packed(yc_to_rgb(pixel));
                remembered[slot] = true;
            }
            const uint32_t colour = conversion[slot];
            if (few && colour != last) few = table.add(colour);
            last = colour;
            *to++ = colour;
        }
    }
    return colours;
}

// The same for rows first..end of packed RGBA bytes, `width` pixels a row.
std::vector<uint32_t> rgba_rows(const uint8_t* rgba, int32_t width, int32_t first, int32_t end, ColourTable& table,
                                bool& few) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(end - first);
    std::vector<uint32_t> colours(count);
    const uint8_t* from = rgba + static_cast<size_t>(width) * static_cast<size_t>(first) * 4;
    uint32_t last = NO_COLOUR;
    few = true;
    for (size_t i = 0; i < count; ++i, from += 4) {
        const uint32_t colour = uint32_t{from[0]} | uint32_t{from[1]} << 8 | uint32_t{from[2]} << 16;
        if (few && colour != last) few = table.add(colour);
        last = colour;
        colours[i] = colour;
    }
    return colours;
}

// `put(out, colour)` writes one pixel's value.
template <typename Put>
std::string runs_of(const std::vector<uint32_t>& colours, const Put& put) {
    std::string out;
    const size_t count = colours.size();
    const auto same_from = [&colours, count](size_t at) {
        size_t end = at + 1;
        while (end < count && colours[end] == colours[at]) ++end;
        return end - at;
    };
    size_t at = 0;
    while (at < count) {
        const size_t repeat = same_from(at);
        if (repeat >= SHORTEST_REPEAT || repeat == count - at) {
            put_count(out, repeat, false);
            put(out, colours[at]);
            at += repeat;
            continue;
        }
        // Single pixels up to where a repeat begins.
        size_t end = at + repeat;
        while (end < count) {
            const size_t next = same_from(end);
            if (next >= SHORTEST_REPEAT) break;
            end += next;
        }
        put_count(out, end - at, true);
        for (size_t i = at; i < end; ++i) put(out, colours[i]);
        at = end;
    }
    return out;
}

// The runs of a picture `height` rows high whose rows `rows(first, end, table, few)` gives in RGB.
template <typename Rows>
void append_runs(std::string& out, int32_t height, int32_t threads, const Rows& rows) {
    const int32_t parts = std::clamp(height / ROWS_PER_THREAD, 1, std::max(threads, 1));
    const auto count = static_cast<size_t>(parts);
    std::vector<std::vector<uint32_t>> colours(count);
    std::vector<ColourTable> tables(count);
    std::vector<char> few(count);
    run_parts(parts, [&](int32_t part) {
        const auto i = static_cast<size_t>(part);
        bool fits = false;
        colours[i] = rows(height * part / parts, height * (part + 1) / parts, tables[i], fits);
        few[i] = fits;
    });
    std::optional<ColourTable> palette;
    if (std::all_of(few.begin(), few.end(), [](char fits) { return fits != 0; })) {
        palette.emplace(std::move(tables.front()));
        for (size_t i = 1; i < count && palette; ++i) {
            for (const uint32_t colour : tables[i].colours()) {
                if (!palette->add(colour)) {
                    palette.reset();
                    break;
                }
            }
        }
    }
    std::vector<std::string> encoded(count);
    run_parts(parts, [&](int32_t part) {
        const auto i = static_cast<size_t>(part);
        encoded[i] = palette ? runs_of(colours[i], [&palette](std::string& to, uint32_t colour) {
                                   to.push_back(static_cast<char>(palette->index(colour)));
                               })
                             : runs_of(colours[i], put_colour);
    });
    size_t total = 1 + (palette ? 3 * palette->colours().size() : 0);
    for (const std::string& part : encoded) total += part.size();
    out.reserve(out.size() + total);
    out.push_back(static_cast<char>(palette ? palette->colours().size() : 0));
    if (palette) {
        for (const uint32_t colour : palette->colours()) put_colour(out, colour);
    }
    for (const std::string& part : encoded) out += part;
}

}  // namespace

void append_pixel_runs(std::string& out, const HostFrame& frame, int32_t threads) {
    if (frame.width() <= 0 || frame.height() <= 0) return;
    append_runs(out, frame.height(), threads, [&frame](int32_t first, int32_t end, ColourTable& table, bool& few) {
        return rgb_rows(frame, first, end, table, few);
    });
}

void append_rgba_runs(std::string& out, const uint8_t* rgba, int32_t width, int32_t height, int32_t threads) {
    if (width <= 0 || height <= 0) return;
    append_runs(out, height, threads, [rgba, width](int32_t first, int32_t end, ColourTable& table, bool& few) {
        return rgba_rows(rgba, width, first, end, table, few);
    });
}

}  // namespace vistrace
