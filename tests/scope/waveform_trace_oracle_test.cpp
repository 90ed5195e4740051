// trace_waveform_lines through the plane, and trace_waveform_lines_direct
// with and without the level table, against the plain per-line trace, on
// random frames, settings and canvases: every pixel, padding included, and
// the cursor agree.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "emuhost/host_frame.h"
#include "scope/waveform_scale.h"
#include "scope/waveform_trace.h"
#include "tests/scope/waveform_trace_reference.h"
#include "tests/support/same_storage.h"

using namespace vistrace;

namespace {

int16_t random_component(std::mt19937& random, int32_t low, int32_t high) {
    // Mostly nominal levels, now and then anything a 16-bit word can hold.
    if (random() % 16 == 0) return static_cast<int16_t>(static_cast<int32_t>(random() % 65536) - 32768);
    return static_cast<int16_t>(low + static_cast<int32_t>(random() % static_cast<uint32_t>(high - low + 1)));
}

YcPixel random_pixel(std::mt19937& random) {
    return YcPixel{random_component(random, -200, 4300), random_component(random, -2100, 2100),
                   random_component(random, -2100, 2100)};
}

// Which lines of a frame mostly repeat the line before but for a pixel or
// two, as the flat areas of pictures and graphics do.
enum class Repeated { None, Rows, Columns };

HostFrame random_frame(std::mt19937& random, int32_t width, int32_t height, Repeated repeated = Repeated::None) {
    HostFrame frame(width, height, width + 3, height + 2);
    // Smooth runs with jumps, as pictures have, so joins of every length occur.
    YcPixel pixel{2048, 0, 0};
    for (int32_t y = 0; y < frame.max_height(); ++y)
        for (int32_t x = 0; x < frame.stride(); ++x) {
            if (random() % 4 == 0) pixel = random_pixel(random);
            frame.at(x, y) = pixel;
        }
    const bool rows = repeated == Repeated::Rows;
    const int32_t lines = rows ? frame.max_height() : frame.stride();
    const int32_t samples = rows ? frame.stride() : frame.max_height();
    const auto at = [&](int32_t line, int32_t sample) -> YcPixel& {
        return rows ? frame.at(sample, line) : frame.at(line, sample);
    };
    for (int32_t line = 1; repeated != Repeated::None && line < lines; ++line) {
        if (random() % 4 == 0) continue;
        for (int32_t s = 0; s < samples; ++s) at(line, s) = at(line - 1, s);
        for (uint32_t n = random() % 3; n > 0; --n)
            at(line, static_cast<int32_t>(random() % static_cast<uint32_t>(samples))) = random_pixel(random);
    }
    return frame;
}

std::vector<RgbPixel> random_rgb(std::mt19937& random, size_t count) {
    std::vector<RgbPixel> pixels(count);
    for (RgbPixel& p : pixels)
        p = RgbPixel{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
    return pixels;
}

struct Layout {
    const char* name;
    bool rgb, vertical;
};
constexpr Layout LAYOUTS[] = {
    {"yc rows", false, false}, {"yc columns", false, true}, {"rgb rows", true, false}, {"rgb columns", true, true}};

// Settings a case may fix instead of drawing them at random.
struct FixedSettings {
    int32_t channel_mask;
    bool no_join, invert;
    uint16_t sample_mask;
};

// Traces random lines of a random frame both ways and compares.
void compare_once(std::mt19937& random, const Layout& layout, int32_t width, int32_t height, bool full_band,
                  const std::optional<FixedSettings>& fixed = std::nullopt, Repeated repeated = Repeated::None) {
    const HostFrame frame = random_frame(random, width, height, repeated);
    const int32_t rgb_stride = width + 2;
    const std::vector<RgbPixel> rgb = random_rgb(random, static_cast<size_t>(rgb_stride) * height);
    ScopeSettings settings{};
    settings.check_rgb = layout.rgb ? 1 : 0;
    settings.check_vertical = layout.vertical ? 1 : 0;
    settings.channel_mask = static_cast<int32_t>(random() % 8);
    settings.no_join = random() % 3 == 0;
    settings.invert = random() % 2 == 0;
    settings.sample_mask = random() % 2 == 0 ? 0xFFF0 : 0xFFFF;
    if (fixed) {
        settings.channel_mask = fixed->channel_mask;
        settings.no_join = fixed->no_join;
        settings.invert = fixed->invert;
        settings.sample_mask = fixed->sample_mask;
    }
    const int32_t lines = layout.vertical ? width : height;
    const int32_t first = full_band ? 0 : static_cast<int32_t>(random() % static_cast<uint32_t>(lines));
    const int32_t count = full_band ? lines : 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(lines - first));
    SCOPED_TRACE(::testing::Message() << layout.name << " " << width << "x" << height << " lines " << first << "+"
                                      << count << " mask " << settings.channel_mask << " no_join " << settings.no_join
                                      << " invert " << settings.invert << " sample_mask " << settings.sample_mask);

    HostFrame expected = random_frame(random, width, height);
    HostFrame actual = expected;
    TraceCursor expected_cursor{};
    for (int32_t& p : expected_cursor.level_pos) p = static_cast<int32_t>(random() % 1000) - 500;
    PluginInstance instance;
    instance.open();
    TraceScratch scratch(instance);
    ASSERT_TRUE(scratch.reserve(width, height));
    scratch.cursor = expected_cursor;
    HostFrame plain = expected;
    TraceCursor plain_cursor = expected_cursor;
    HostFrame source = frame;
    const WaveSource sources{source.view(), RgbImage{const_cast<RgbPixel*>(rgb.data()), width, height, rgb_stride}};
    const float scale = wave_scale(layout.vertical ? width : height, layout.rgb);
    for (int32_t line = first; line < first + count; ++line) {
        reference_trace_waveform_line(expected.view(), sources, line, settings, scale, expected_cursor);
    }
    const PenPlane plane = wave_plane(scratch, settings, width, height);
    trace_waveform_lines(plane, sources, first, count, settings, scale, scratch);
    resolve_wave_plane(plane, actual.view(), settings);
    HostFrame tabled = expected;
    TraceCursor tabled_cursor = expected_cursor;
    trace_waveform_lines_direct(plain.view(), sources, first, count, settings, scale, plain_cursor, nullptr);
    trace_waveform_lines_direct(tabled.view(), sources, first, count, settings, scale, tabled_cursor, &scratch);

    EXPECT_TRUE(same_storage(expected, actual));
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(scratch.cursor.level_pos[c], expected_cursor.level_pos[c]) << c;
    EXPECT_TRUE(same_storage(expected, plain)) << "direct, positions computed";
    EXPECT_TRUE(same_storage(expected, tabled)) << "direct, positions from the table";
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(plain_cursor.level_pos[c], expected_cursor.level_pos[c]) << c;
        EXPECT_EQ(tabled_cursor.level_pos[c], expected_cursor.level_pos[c]) << c;
    }
}

TEST(TraceWaveformLinesOracle, SmallFramesMatchThePlainTrace) {
    std::mt19937 random(6);
    for (const Layout& layout : LAYOUTS) {
        for (int32_t n = 0; n < 60; ++n) {
            const int32_t width = 1 + static_cast<int32_t>(random() % 40);
            const int32_t height = 1 + static_cast<int32_t>(random() % 40);
            compare_once(random, layout, width, height, random() % 2 == 0);
        }
    }
}

// Long level axes and many lines split the samples into blocks; the joins
// that cross a block's edge are where a blocked trace could go wrong. Each
// channel alone (traced a plane row at a time) and all three.
TEST(TraceWaveformLinesOracle, BlockedBandsMatchThePlainTrace) {
    std::mt19937 random(66);
    for (const Layout& layout : LAYOUTS) {
        for (const int32_t channel_mask : {1, 2, 4, 7}) {
            // Blocks of about half a megabyte of plane: two or three along these samples.
            const int32_t extent = 300 + static_cast<int32_t>(random() % 100);
            const int32_t samples = 1800 + static_cast<int32_t>(random() % 1200);
            const FixedSettings fixed{channel_mask, false, channel_mask == 2, channel_mask == 4 ? uint16_t{0xFFF0} : uint16_t{0xFFFF}};
            compare_once(random, layout, layout.vertical ? extent : samples, layout.vertical ? samples : extent, false,
                         fixed);
        }
    }
}

// Lines that repeat the line before: joins leave a stretch of plane rows
// that a line would paint as the line before painted it. Long lines put
// several stretches in a line; long axes split them into blocks.
TEST(TraceWaveformLinesOracle, RepeatedLinesMatchThePlainTrace) {
    std::mt19937 random(67);
    for (const Layout& layout : LAYOUTS) {
        for (const int32_t channel_mask : {1, 3, 7}) {
            for (const bool blocked : {false, true}) {
                if (blocked && channel_mask != 7) continue;  // blocks of lone channels: BlockedBands
                const int32_t extent = blocked ? 300 + static_cast<int32_t>(random() % 20)
                                               : 20 + static_cast<int32_t>(random() % 80);
                const int32_t samples = blocked ? 1800 + static_cast<int32_t>(random() % 200)
                                                : 200 + static_cast<int32_t>(random() % 600);
                const FixedSettings fixed{channel_mask, false, blocked, channel_mask == 3 ? uint16_t{0xFFF0} : uint16_t{0xFFFF}};
                compare_once(random, layout, layout.vertical ? extent : samples, layout.vertical ? samples : extent,
                             random() % 2 == 0, fixed, layout.vertical ? Repeated::Columns : Repeated::Rows);
            }
        }
    }
}

// Every channel as points and joined, in each pen set and sample kind: the
// lone points along frame rows take these with their pens as constants.
TEST(TraceWaveformLinesOracle, EveryChannelInEachPenSetMatchesThePlainTrace) {
    std::mt19937 random(7);
    for (const Layout& layout : LAYOUTS) {
        for (const bool no_join : {true, false}) {
            for (const bool invert : {false, true}) {
                for (const uint16_t sample_mask : {uint16_t{0xFFFF}, uint16_t{0xFFF0}}) {
                    const int32_t width = 20 + static_cast<int32_t>(random() % 40);
                    const int32_t height = 20 + static_cast<int32_t>(random() % 40);
                    compare_once(random, layout, width, height, true, FixedSettings{7, no_join, invert, sample_mask});
                }
            }
        }
    }
}

}  // namespace
