/*
 * Computes the pictures made in host levels, where 4096 is full luma and chroma runs from -2048 to
 * 2048, and looks patterns up by name. draw_test_pattern() chooses the picture: bars take their
 * colours from bar_colour(), while the ramp and the sweep take theirs from spread(). Coded
 * patterns are only recognised here, through coded_pattern_transfer(), and are drawn elsewhere.
 */
#include "render/media/pattern/test_patterns.h"

#include "render/conversion/yc_encoding.h"

namespace vistrace {

namespace {

// The bar colours from left to right.
constexpr int BARS[7][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};

// 0 at index 0 to `span` at index count - 1, rounded.
int32_t spread(int32_t index, int32_t count, int32_t span) {
    // A single column or row has no distance to spread over, and count - 1 would divide by zero.
    if (count < 2) return 0;
    // Doubling both sides lets half the divisor be added in integers: index 2 of 4 with span 4096
    // is 16387 / 6, so 2731 for the exact 2730.67.
    return static_cast<int32_t>((2 * int64_t{index} * span + (count - 1)) / (2 * int64_t{count - 1}));
}

void draw_bars(HostFrame& frame, double level) {
    YcPixel colours[7];
    for (int i = 0; i < 7; ++i) colours[i] = bar_colour(BARS[i][0], BARS[i][1], BARS[i][2], level);
    for (int32_t y = 0; y < frame.height(); ++y) {
        // At a width of 1920, column 274 is still in bar 0 and column 275 begins bar 1.
        for (int32_t x = 0; x < frame.width(); ++x) frame.at(x, y) = colours[int64_t{x} * 7 / frame.width()];
    }
}

}  // namespace

std::optional<TestPattern> test_pattern_named(std::string_view name) {
    for (size_t i = 0; i < std::size(TEST_PATTERN_NAMES); ++i) {
        // The index is cast to the enumeration, so the name table and TestPattern must keep the
        // same order. The match is exact, including case.
        if (TEST_PATTERN_NAMES[i] == name) return static_cast<TestPattern>(i);
    }
    return std::nullopt;
}

std::optional<ColourTransfer> coded_pattern_transfer(TestPattern pattern) {
    if (pattern == TestPattern::Bt2111Pq) return ColourTransfer::Pq;
    if (pattern == TestPattern::Bt2111Hlg) return ColourTransfer::Hlg;
    return std::nullopt;
}

// The divisors are twice 1 - 0.114 and twice 1 - 0.299, which limits chroma to half of 4096 either
// way. Yellow at 0.75 comes to about 2721.8, -1536 and 249.8 before rounding.
YcPixel bar_colour(int r, int g, int b, double level) {
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    return YcPixel{round_to_component(level * y * 4096.0), round_to_component(level * (b - y) / 1.772 * 4096.0),
                   round_to_component(level * (r - y) / 1.402 * 4096.0)};
}

void draw_test_pattern(TestPattern pattern, HostFrame& frame) {
    switch (pattern) {
    case TestPattern::Bars75:
        draw_bars(frame, 0.75);
        return;
    case TestPattern::Bars100:
        draw_bars(frame, 1.0);
        return;
    case TestPattern::LumaRamp:
        for (int32_t y = 0; y < frame.height(); ++y) {
            for (int32_t x = 0; x < frame.width(); ++x) {
                frame.at(x, y) = YcPixel{static_cast<int16_t>(spread(x, frame.width(), 4096)), 0, 0};
            }
        }
        return;
    case TestPattern::ChromaSweep:
        for (int32_t y = 0; y < frame.height(); ++y) {
            // With three rows this gives 2048, 0 and -2048 from the top.
            const auto cr = static_cast<int16_t>(2048 - spread(y, frame.height(), 4096));
            for (int32_t x = 0; x < frame.width(); ++x) {
                frame.at(x, y) = YcPixel{2048, static_cast<int16_t>(spread(x, frame.width(), 4096) - 2048), cr};
            }
        }
        return;
    // The frame keeps what it held; PatternInput::open() fills it from the codes.
    case TestPattern::Bt2111Pq:
    case TestPattern::Bt2111Hlg:
        return;  // coded: made by bt2111_bars.h
    }
}

}  // namespace vistrace
