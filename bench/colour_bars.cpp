/*
 * Converts each bar colour column by column and copies the pixel down a new host frame.
 */
#include "bench/colour_bars.h"

#include "emuhost/rgb_conversion.h"

using namespace vistrace;

HostFrame colour_bars_75(int32_t width, int32_t height) {
    static const uint8_t BARS[8][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                       {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};
    HostFrame frame = HostFrame::with_margin(width, height);
    for (int32_t x = 0; x < width; ++x) {
        // Multiplying first keeps the index in 0..7 for widths not divisible by 8: x = 9 of 10
        // gives 72 / 10 = 7.
        const uint8_t* bar = BARS[x * 8 / width];
        const YcPixel pixel = rgb_to_yc(bar[0], bar[1], bar[2]);
        for (int32_t y = 0; y < height; ++y) frame.at(x, y) = pixel;
    }
    return frame;
}
