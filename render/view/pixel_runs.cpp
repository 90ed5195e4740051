#include "render/view/pixel_runs.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "emuhost/rgb_conversion.h"

namespace vistrace {

namespace {

// Rows fewer than this are not worth a thread.
constexpr int32_t ROWS_PER_THREAD = 64;
// Identical pixels in a row end a run of single ones: a shorter repeat costs more than it saves.
constexpr size_t SHORTEST_REPEAT = 3;

// R, G and B in the low three bytes.
uint32_t packed(const RgbPixel& pixel) {
    return uint32_t{pixel.r} | uint32_t{pixel.g} << 8 | uint32_t{pixel.b} << 16;
}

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

// The RGB of rows first..end of the picture, one after the other.
std::vector<uint32_t> rgb_rows(const HostFrame& frame, int32_t first, int32_t end) {
    std::vector<uint32_t> colours(static_cast<size_t>(frame.width()) * static_cast<size_t>(end - first));
    uint32_t* to = colours.data();
    for (int32_t y = first; y < end; ++y) {
        const YcPixel* row = &frame.at(0, y);
        YcPixel last = row[0];
        uint32_t colour = packed(yc_to_rgb(last));
        for (int32_t x = 0; x < frame.width(); ++x) {
            // Runs of one colour convert once.
            if (row[x].y != last.y || row[x].cb != last.cb || row[x].cr != last.cr) {
                last = row[x];
                colour = packed(yc_to_rgb(last));
            }
            *to++ = colour;
        }
    }
    return colours;
}

std::string runs_of(const std::vector<uint32_t>& colours) {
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
            put_colour(out, colours[at]);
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
        for (size_t i = at; i < end; ++i) put_colour(out, colours[i]);
        at = end;
    }
    return out;
}

}  // namespace

void append_pixel_runs(std::string& out, const HostFrame& frame, int32_t threads) {
    if (frame.width() <= 0 || frame.height() <= 0) return;
    const int32_t parts = std::clamp(frame.height() / ROWS_PER_THREAD, 1, std::max(threads, 1));
    std::vector<std::string> encoded(static_cast<size_t>(parts));
    const auto encode = [&frame, &encoded, parts](int32_t part) {
        const int32_t first = frame.height() * part / parts, end = frame.height() * (part + 1) / parts;
        encoded[static_cast<size_t>(part)] = runs_of(rgb_rows(frame, first, end));
    };
    {
        std::vector<std::jthread> helpers;
        for (int32_t part = 1; part < parts; ++part) helpers.emplace_back(encode, part);
        encode(0);
    }
    size_t total = 0;
    for (const std::string& part : encoded) total += part.size();
    out.reserve(out.size() + total);
    for (const std::string& part : encoded) out += part;
}

}  // namespace vistrace
