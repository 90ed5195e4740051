#include "render/view/pixel_runs.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "emuhost/rgb_conversion.h"

using namespace vistrace;

namespace {

struct Decoded {
    size_t palette = 0;
    std::vector<uint32_t> pixels;  // R | G << 8 | B << 16
};

// The page's reading of the runs, written again from their description.
Decoded decode(const std::string& runs) {
    Decoded decoded;
    size_t at = 0;
    const auto byte = [&runs, &at] { return static_cast<uint8_t>(runs.at(at++)); };
    const auto colour = [&byte] {
        const uint32_t r = byte(), g = byte(), b = byte();
        return r | g << 8 | b << 16;
    };
    decoded.palette = byte();
    std::vector<uint32_t> palette;
    for (size_t i = 0; i < decoded.palette; ++i) palette.push_back(colour());
    const auto pixel = [&] { return decoded.palette ? palette.at(byte()) : colour(); };
    while (at < runs.size()) {
        uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            const uint8_t next = byte();
            value |= uint64_t{next & 0x7fu} << shift;
            if ((next & 0x80) == 0) break;
        }
        const size_t count = (value >> 1) + 1;
        if ((value & 1) == 0) {
            decoded.pixels.insert(decoded.pixels.end(), count, pixel());
        } else {
            for (size_t i = 0; i < count; ++i) decoded.pixels.push_back(pixel());
        }
    }
    return decoded;
}

std::vector<uint32_t> expected_pixels(const HostFrame& frame) {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < frame.height(); ++y) {
        for (int32_t x = 0; x < frame.width(); ++x) {
            const RgbPixel rgb = yc_to_rgb(frame.at(x, y));
            pixels.push_back(uint32_t{rgb.r} | uint32_t{rgb.g} << 8 | uint32_t{rgb.b} << 16);
        }
    }
    return pixels;
}

// Black with a few pens: runs, single pixels, pairs, a pixel alone at a row's end.
HostFrame monitor_like(int32_t width, int32_t height) {
    HostFrame frame = HostFrame::with_margin(width, height);
    const YcPixel pens[] = {{4096, 0, 0}, {2048, 1000, -1000}, {1200, -1500, 300}};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t k = (x * 7 + y * 3) % 11;
            frame.at(x, y) = k < 3 ? pens[k] : YcPixel{0, 0, 0};
        }
        frame.at(width - 1, y) = pens[y % 3];
    }
    return frame;
}

// A colour for every pixel: too many for a palette.
HostFrame gradient(int32_t width, int32_t height) {
    HostFrame frame = HostFrame::with_margin(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            frame.at(x, y) = YcPixel{static_cast<int16_t>((x * 13 + y * 29) % 4097), static_cast<int16_t>(x % 2048 - 1024),
                                     static_cast<int16_t>(y % 2048 - 1024)};
        }
    }
    return frame;
}

// Exactly one colour more than a palette holds, each pixel its own.
HostFrame one_colour_too_many() {
    HostFrame frame = HostFrame::with_margin(static_cast<int32_t>(MAX_PALETTE) + 1, 1);
    for (int32_t x = 0; x < frame.width(); ++x) {
        frame.at(x, 0) = rgb_to_yc(static_cast<uint8_t>(x), static_cast<uint8_t>(x / 2), static_cast<uint8_t>(255 - x));
    }
    return frame;
}

}  // namespace

// Whatever the rows, the colours and the threads sharing them, the page reads
// back exactly the host's conversion of every pixel, in a palette where the
// colours are few.
TEST(PixelRuns, GiveBackEveryPixelAsTheHostConvertsIt) {
    const struct {
        const char* name;
        HostFrame frame;
        bool palette;
    } cases[] = {
        {"a monitor of three pens on black", monitor_like(640, 200), true},
        {"one pixel", monitor_like(1, 1), true},
        {"a gradient of many colours", gradient(300, 150), false},
        {"one colour more than a palette holds", one_colour_too_many(), false},
    };
    for (const auto& c : cases) {
        for (const int32_t threads : {1, 3, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            std::string runs = "head";
            append_pixel_runs(runs, c.frame, threads);
            ASSERT_EQ(runs.substr(0, 4), "head");
            const Decoded decoded = decode(runs.substr(4));
            EXPECT_EQ(decoded.palette > 0, c.palette);
            EXPECT_LE(decoded.palette, MAX_PALETTE);
            EXPECT_EQ(decoded.pixels, expected_pixels(c.frame));
            // A picture already in RGB (the stream's own colours) gives the same runs.
            std::vector<uint8_t> rgba;
            for (const uint32_t pixel : expected_pixels(c.frame)) {
                rgba.insert(rgba.end(), {static_cast<uint8_t>(pixel), static_cast<uint8_t>(pixel >> 8),
                                         static_cast<uint8_t>(pixel >> 16), 255});
            }
            std::string from_rgba = "head";
            append_rgba_runs(from_rgba, rgba.data(), c.frame.width(), c.frame.height(), threads);
            EXPECT_EQ(from_rgba, runs);
        }
    }
    const std::vector<uint32_t> colours = expected_pixels(one_colour_too_many());
    EXPECT_EQ(std::set<uint32_t>(colours.begin(), colours.end()).size(), MAX_PALETTE + 1);
    // Black is one run whatever its size.
    std::string runs;
    append_pixel_runs(runs, HostFrame::with_margin(1920, 1080), 1);
    EXPECT_LT(runs.size(), size_t{16});
}
