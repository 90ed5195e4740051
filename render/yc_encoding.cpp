/*
 * Works out how stream codes map to levels, with 4096 levels for the nominal range, and how levels
 * pass from one colour matrix to another. luma_line and chroma_line each pair the code of level
 * zero with the levels per code. MatrixConversion chains to_rgb and to_yc once, in its
 * constructor, so that apply only has to multiply.
 */
#include "render/yc_encoding.h"

namespace {

struct LumaWeights {
    double kr, kb;
};

LumaWeights weights_of(ColourMatrix matrix) {
    return matrix == ColourMatrix::Bt709 ? LumaWeights{0.2126, 0.0722} : LumaWeights{0.299, 0.114};
}

// R, G, B from normalised Y, Cb, Cr (Cb and Cr within +-0.5 for in-gamut colours).
void to_rgb(const LumaWeights& w, const double yc[3], double rgb[3]) {
    const double kg = 1.0 - w.kr - w.kb;
    rgb[0] = yc[0] + 2.0 * (1.0 - w.kr) * yc[2];
    rgb[2] = yc[0] + 2.0 * (1.0 - w.kb) * yc[1];
    // Green is what is left of Y once red and blue are taken out, so to_yc with the same weights
    // returns the input, up to rounding.
    rgb[1] = (yc[0] - w.kr * rgb[0] - w.kb * rgb[2]) / kg;
}

void to_yc(const LumaWeights& w, const double rgb[3], double yc[3]) {
    const double kg = 1.0 - w.kr - w.kb;
    yc[0] = w.kr * rgb[0] + kg * rgb[1] + w.kb * rgb[2];
    yc[1] = (rgb[2] - yc[0]) / (2.0 * (1.0 - w.kb));
    yc[2] = (rgb[0] - yc[0]) / (2.0 * (1.0 - w.kr));
}

}  // namespace

LevelLine luma_line(const YcEncoding& encoding) {
    const double codes = static_cast<double>(int64_t{1} << encoding.bit_depth);
    const double k = codes / 256.0;
    // Tested before the range, which therefore has no effect in this mode: at 8 bits each code is
    // worth 16 levels.
    if (encoding.levels == LevelMapping::Codes) return LevelLine{0.0, 4096.0 / codes};
    if (encoding.range == ColourRange::Full) return LevelLine{0.0, 4096.0 / (codes - 1.0)};
    // At 10 bits k is 4, so code 64 gives level 0 and code 940 gives 876 * 4096 / 876 = 4096.
    return LevelLine{16.0 * k, 4096.0 / (219.0 * k)};
}

LevelLine chroma_line(const YcEncoding& encoding) {
    const double codes = static_cast<double>(int64_t{1} << encoding.bit_depth);
    const double k = codes / 256.0;
    if (encoding.levels == LevelMapping::Codes) return LevelLine{codes / 2.0, 4096.0 / codes};
    if (encoding.range == ColourRange::Full) return LevelLine{codes / 2.0, 4096.0 / (codes - 1.0)};
    // At 8 bits codes 16 and 240 lie 112 from the centre and give -2048 and 2048.
    return LevelLine{128.0 * k, 4096.0 / (224.0 * k)};
}

MatrixConversion::MatrixConversion(ColourMatrix from, ColourMatrix to) : identity_(from == to), m_{} {
    // Column j is the image of the j-th unit vector.
    for (int j = 0; j < 3; ++j) {
        double unit[3] = {0.0, 0.0, 0.0};
        unit[j] = 1.0;
        double rgb[3], yc[3];
        to_rgb(weights_of(from), unit, rgb);
        to_yc(weights_of(to), rgb, yc);
        for (int i = 0; i < 3; ++i) m_[i][j] = yc[i];
    }
}

// No offset is added, so cb and cr must be centred on zero.
HostLevels MatrixConversion::apply(const HostLevels& l) const {
    return HostLevels{m_[0][0] * l.y + m_[0][1] * l.cb + m_[0][2] * l.cr,
                      m_[1][0] * l.y + m_[1][1] * l.cb + m_[1][2] * l.cr,
                      m_[2][0] * l.y + m_[2][1] * l.cb + m_[2][2] * l.cr};
}
