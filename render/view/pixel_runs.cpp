#include "render/view/pixel_runs.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

void put_colour(std::string& out, uint32_t colour) {
    out.push_back(static_cast<char>(colour & 0xff));
    out.push_back(static_cast<char>((colour >> 8) & 0xff));
    out.push_back(static_cast<char>((colour >> 16) & 0xff));
}

// The tokens of a strip of rows as they are found, before they are written out: each a header (the
// number that says the count and whether each pixel follows) and its colours (one for a repeat),
// with the colours added to `table` while they fit a palette. A pixel the same as the one before costs
// a count; none is held twice.
class RunBuilder {
public:
    explicit RunBuilder(ColourTable& table) : table_(table) {}

    // The next pixel.
    void add(uint32_t colour) {
        if (colour == colour_) {
            ++repeat_;
            return;
        }
        end_repeat(false);
        if (few_) few_ = table_.add(colour);
        colour_ = colour;
        repeat_ = 1;
    }
    // `count` more pixels of the colour added last.
    void repeat(size_t count) { repeat_ += count; }

    bool few() const { return few_; }
    std::vector<uint32_t> finish() {
        end_repeat(true);
        end_singles();
        return std::move(items_);
    }

private:
    static uint32_t header(size_t count, bool each) { return static_cast<uint32_t>((count - 1) << 1 | (each ? 1 : 0)); }

    // A repeat long enough is a token of its own (so is the strip's last, where it starts one); a shorter
    // one goes to the single pixels about it.
    void end_repeat(bool last) {
        if (repeat_ == 0) return;
        if (repeat_ >= SHORTEST_REPEAT || (last && singles_at_ == NONE)) {
            end_singles();
            items_.push_back(header(repeat_, false));
            items_.push_back(colour_);
        } else {
            if (singles_at_ == NONE) {
                singles_at_ = items_.size();
                items_.push_back(0);  // the header, once their count is known
            }
            for (size_t i = 0; i < repeat_; ++i) items_.push_back(colour_);
        }
        repeat_ = 0;
    }
    void end_singles() {
        if (singles_at_ == NONE) return;
        items_[singles_at_] = header(items_.size() - singles_at_ - 1, true);
        singles_at_ = NONE;
    }

    static constexpr size_t NONE = SIZE_MAX;
    ColourTable& table_;
    std::vector<uint32_t> items_;
    size_t singles_at_ = NONE;  // where the header of the single pixels being gathered is
    uint32_t colour_ = NO_COLOUR;
    size_t repeat_ = 0;
    bool few_ = true;
};

bool same(const YcPixel& a, const YcPixel& b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

// The tokens of rows first..end of the picture.
void yc_rows(const HostFrame& frame, int32_t first, int32_t end, RunBuilder& runs) {
    std::array<YcPixel, REMEMBERED_CONVERSIONS> converted{};
    std::array<uint32_t, REMEMBERED_CONVERSIONS> conversion{};
    std::array<bool, REMEMBERED_CONVERSIONS> remembered{};
    const int32_t width = frame.width();
    YcPixel previous{};
    bool any = false;
    for (int32_t y = first; y < end; ++y) {
        const YcPixel* row = &frame.at(0, y);
        int32_t x = 0;
        while (x < width) {
            // Most pixels are the one before (a monitor's black): nothing to convert or look up.
            if (any && same(row[x], previous)) {
                int32_t to = x + 1;
                while (to < width && same(row[to], previous)) ++to;
                runs.repeat(static_cast<size_t>(to - x));
                x = to;
                continue;
            }
            const YcPixel& pixel = row[x++];
            any = true;
            previous = pixel;
            const size_t slot = static_cast<size_t>(pixel.y * 7 + pixel.cb * 3 + pixel.cr) % REMEMBERED_CONVERSIONS;
            const YcPixel& held = converted[slot];
            if (!remembered[slot] || !same(held, pixel)) {
                converted[slot] = pixel;
                conversion[slot] = packed(yc_to_rgb(pixel));
                remembered[slot] = true;
            }
            runs.add(conversion[slot]);
        }
    }
}

// The same for rows first..end of packed RGBA bytes, `width` pixels a row.
void rgba_rows(const uint8_t* rgba, int32_t width, int32_t first, int32_t end, RunBuilder& runs) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(end - first);
    const uint8_t* from = rgba + static_cast<size_t>(width) * static_cast<size_t>(first) * 4;
    for (size_t i = 0; i < count; ++i, from += 4) {
        runs.add(uint32_t{from[0]} | uint32_t{from[1]} << 8 | uint32_t{from[2]} << 16);
    }
}

// The bytes of a strip's tokens; `put(to, colour)` writes one pixel's value at `to` and returns where it ends.
template <typename Put>
std::string written(const std::vector<uint32_t>& items, const Put& put) {
    // At most five bytes a header (a count below 2^32) and three a colour.
    std::string out(items.size() * 5, '\0');
    char* to = out.data();
    for (size_t at = 0; at < items.size();) {
        const uint32_t header = items[at++];
        for (uint32_t value = header; ; value >>= 7) {
            if (value < 0x80) {
                *to++ = static_cast<char>(value);
                break;
            }
            *to++ = static_cast<char>(0x80 | (value & 0x7f));
        }
        const size_t count = (header & 1) != 0 ? size_t{header >> 1} + 1 : 1;
        for (const size_t stop = at + count; at < stop; ++at) to = put(to, items[at]);
    }
    out.resize(static_cast<size_t>(to - out.data()));
    return out;
}

// The runs of a picture `height` rows high whose rows `rows(first, end, runs)` gives to a RunBuilder.
template <typename Rows>
void append_runs(std::string& out, int32_t height, int32_t threads, const Rows& rows) {
    const int32_t parts = std::clamp(height / ROWS_PER_THREAD, 1, std::max(threads, 1));
    const auto count = static_cast<size_t>(parts);
    std::vector<std::vector<uint32_t>> items(count);
    std::vector<ColourTable> tables(count);
    std::vector<char> few(count);
    run_parts(parts, [&](int32_t part) {
        const auto i = static_cast<size_t>(part);
        RunBuilder runs(tables[i]);
        rows(height * part / parts, height * (part + 1) / parts, runs);
        few[i] = runs.few();
        items[i] = runs.finish();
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
        if (palette) {
            // Runs of single pixels are mostly of a colour or two: the one before needs no looking up.
            uint32_t last = NO_COLOUR;
            char index = 0;
            encoded[i] = written(items[i], [&](char* to, uint32_t colour) {
                if (colour != last) {
                    last = colour;
                    index = static_cast<char>(palette->index(colour));
                }
                *to = index;
                return to + 1;
            });
        } else {
            encoded[i] = written(items[i], [](char* to, uint32_t colour) {
                to[0] = static_cast<char>(colour & 0xff);
                to[1] = static_cast<char>((colour >> 8) & 0xff);
                to[2] = static_cast<char>((colour >> 16) & 0xff);
                return to + 3;
            });
        }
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
    append_runs(out, frame.height(), threads,
                [&frame](int32_t first, int32_t end, RunBuilder& runs) { yc_rows(frame, first, end, runs); });
}

void append_rgba_runs(std::string& out, const uint8_t* rgba, int32_t width, int32_t height, int32_t threads) {
    if (width <= 0 || height <= 0) return;
    append_runs(out, height, threads,
                [rgba, width](int32_t first, int32_t end, RunBuilder& runs) { rgba_rows(rgba, width, first, end, runs); });
}

}  // namespace vistrace
