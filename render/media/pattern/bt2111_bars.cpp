/*
 * Computes the bar picture straight as 10-bit Y'CbCr codes and describes those codes in a matching
 * PictureFormat. draw_bt2111_bars() walks the picture pixel by pixel, picks a band from the row
 * and a bar, ramp position or step from the column, and writes one code to each of the three
 * planes. The positions are integer fractions of the width and height, so the layout scales to
 * other sizes.
 */
#include "render/media/pattern/bt2111_bars.h"

#include <cmath>

namespace vistrace {

namespace {

struct Codes {
    uint16_t y, cb, cr;
};

constexpr double KR = 0.2627, KB = 0.0593;  // BT.2020's luma weights

// R', G' and B' (0..1) at `level` as BT.2020 codes.
Codes colour_codes(int r, int g, int b, double level) {
    // Chroma is the colour difference scaled to -0.5..0.5, then to 896 codes around 512. Yellow at
    // 0.75 has y 0.7055, cb -0.375 and cr 0.0302, which gives the codes 682, 176 and 539.
    const double y = (KR * r + (1.0 - KR - KB) * g + KB * b) * level;
    const double cb = (b * level - y) / (2.0 * (1.0 - KB));
    const double cr = (r * level - y) / (2.0 * (1.0 - KR));
    return Codes{static_cast<uint16_t>(std::lround(64.0 + 876.0 * y)), static_cast<uint16_t>(std::lround(512.0 + 896.0 * cb)),
                 static_cast<uint16_t>(std::lround(512.0 + 896.0 * cr))};
}

Codes grey(double percent) { return Codes{bt2111_luma_code(percent), 512, 512}; }

constexpr int BARS[7][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};
constexpr double BOTTOM_STEPS[] = {-2.0, 2.0, 4.0, 0.0, 40.0, 75.0, 100.0};

}  // namespace

uint16_t bt2111_luma_code(double percent) { return static_cast<uint16_t>(std::lround(64.0 + 8.76 * percent)); }

// The tags must agree with colour_codes(): the matrix with KR and KB, the limited range with its
// 64, 876 and 896. Changing one side alone would make a reader convert the codes to other colours.
PictureFormat bt2111_format(int32_t width, int32_t height, ColourTransfer transfer) {
    PictureFormat format;
    format.width = width;
    format.height = height;
    format.bit_depth = BT2111_BIT_DEPTH;
    format.matrix = ColourMatrix::Bt2020;
    format.range = ColourRange::Limited;
    format.transfer = transfer;
    format.primaries = ColourPrimaries::Bt2020;
    return format;
}

void draw_bt2111_bars(int32_t width, int32_t height, const WritablePlanes& planes) {
    // The middle takes what the division leaves over: a width of 1366 gives sides of 170 and a
    // middle of 1026.
    const int32_t side = width / 8, middle = width - 2 * side;
    for (int32_t y = 0; y < height; ++y) {
        // At a height of 1080, band 7 starts at row 630, band 8 at 720 and band 9 at 810.
        const int64_t band = int64_t{y} * 12 / height;  // twelfths of the height
        // The stride counts bytes, so it is added before the cast to 16-bit samples.
        auto* out_y = reinterpret_cast<uint16_t*>(planes[0].data + y * planes[0].stride);
        auto* out_cb = reinterpret_cast<uint16_t*>(planes[1].data + y * planes[1].stride);
        auto* out_cr = reinterpret_cast<uint16_t*>(planes[2].data + y * planes[2].stride);
        for (int32_t x = 0; x < width; ++x) {
            const bool inside = x >= side && x < side + middle;
            // Stays within 0..6, because x - side is less than middle.
            const int64_t bar = inside ? int64_t{x - side} * 7 / middle : 0;
            Codes codes{};
            if (band < 7) {
                codes = inside ? colour_codes(BARS[bar][0], BARS[bar][1], BARS[bar][2], 0.75) : grey(40.0);
            } else if (band < 8) {
                codes = inside ? colour_codes(BARS[bar][0], BARS[bar][1], BARS[bar][2], 1.0) : grey(75.0);
            } else if (band < 9) {
                // Reaches exactly 1.0 at the last column of the middle, so the ramp runs from code
                // 3 to code 1019, inside the 10-bit range. A middle one pixel wide would otherwise
                // divide by zero.
                const double along = middle > 1 ? static_cast<double>(x - side) / (middle - 1) : 0.0;
                codes = inside ? Codes{static_cast<uint16_t>(std::lround(64.0 + 876.0 * (-0.07 + 1.16 * along))), 512,
                                       512}
                               : grey(0.0);
            } else {
                // Fourteen places across the full width, the odd ones lit: at 1920 pixels, place 1
                // starts at x 138 and shows -2%, code 46.
                const int64_t step = int64_t{x} * 2 * static_cast<int64_t>(std::size(BOTTOM_STEPS)) / width;
                // Every other place of the row is black, so each step stands between black.
                codes = step % 2 == 1 ? grey(BOTTOM_STEPS[step / 2]) : grey(0.0);
            }
            out_y[x] = codes.y;
            out_cb[x] = codes.cb;
            out_cr[x] = codes.cr;
        }
    }
}

}  // namespace vistrace
