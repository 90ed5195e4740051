/*
 * Converts host pixels to linear light and sums up the band's levels and gamut excursions. The
 * LightMeter constructor prepares everything that depends on the reading: the inverse code lines,
 * the luma weights, a table of the transfer function and the matrices out of BT.2020. measure()
 * then sends every pixel of the band through nits(), which undoes the matrix and looks up R, G and
 * B with linear(), and tests the result against the level and the two gamuts. light_meter_for()
 * decides whether a stream gets a meter and how its host values are to be read.
 */
#include "render/qc/band_light.h"

#include <algorithm>
#include <cmath>

#include "render/conversion/light_transfer.h"

namespace vistrace {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Signals the table covers: below black to the host's highest level (32767 / 4096).
constexpr double TABLE_LOW = -0.5;
constexpr double TABLE_HIGH = 8.0;
constexpr int32_t TABLE_STEPS = 1024;  // per unit of signal

// An out-of-gamut pixel has a component below zero by more than the codes' rounding gives.
constexpr double GAMUT_TOLERANCE = 0.005;  // of the pixel's largest component
constexpr double GAMUT_FLOOR_NITS = 0.01;

// CIE x and y of the primaries and white. The three sets below share one white point, so
// converting between them needs no chromatic adaptation.
struct Chromaticities {
    double xy[4][2];  // red, green, blue, white
};
constexpr Chromaticities BT2020_XY = {{{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, {0.3127, 0.3290}}};
constexpr Chromaticities BT709_XY = {{{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, {0.3127, 0.3290}}};
constexpr Chromaticities P3_XY = {{{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.3127, 0.3290}}};

// The product applies `b` first and then `a` to a column vector.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix product{};
    for (size_t i = 0; i < 3; ++i) {
        for (size_t j = 0; j < 3; ++j) {
            for (size_t k = 0; k < 3; ++k) product[i][j] += a[i][k] * b[k][j];
        }
    }
    return product;
}

// Adjugate over determinant. The determinant must not be zero, which holds for primaries that do
// not lie on one line.
Matrix inverse(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r{};
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// Linear RGB to CIE XYZ for the primaries, white at Y = 1.
Matrix rgb_to_xyz(const Chromaticities& c) {
    Matrix columns{};
    for (size_t p = 0; p < 3; ++p) {
        const double x = c.xy[p][0], y = c.xy[p][1];
        columns[0][p] = x / y;
        columns[1][p] = 1.0;
        columns[2][p] = (1.0 - x - y) / y;
    }
    const double wx = c.xy[3][0], wy = c.xy[3][1];
    const std::array<double, 3> white = {wx / wy, 1.0, (1.0 - wx - wy) / wy};
    const Matrix inv = inverse(columns);
    for (size_t p = 0; p < 3; ++p) {
        // Scales each primary's column so that R = G = B = 1 adds up to the white point; until
        // then the columns have the right directions but arbitrary lengths.
        const double s = inv[p][0] * white[0] + inv[p][1] * white[1] + inv[p][2] * white[2];
        for (size_t row = 0; row < 3; ++row) columns[row][p] *= s;
    }
    return columns;
}

std::array<double, 3> apply(const Matrix& m, const std::array<double, 3>& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// The tolerance grows with the pixel: at a largest component of 1000 nits a component must fall
// below -5.01 nits to count, and near black below about -0.01.
bool outside(const std::array<double, 3>& rgb) {
    const double largest = std::max({rgb[0], rgb[1], rgb[2], 0.0});
    return std::min({rgb[0], rgb[1], rgb[2]}) < -(GAMUT_TOLERANCE * largest + GAMUT_FLOOR_NITS);
}

}  // namespace

LightMeter::LightMeter(const LightReading& reading) : reading_(reading) {
    const NormalisedLine luma = normalised_luma_line(reading.encoding);
    const NormalisedLine chroma = normalised_chroma_line(reading.encoding);
    // The lines lead from normalised values to host values; nits() goes the other way, subtracting
    // the offset and multiplying by the reciprocal gain kept here.
    luma_gain_ = 1.0f / luma.gain;
    luma_offset_ = luma.offset;
    chroma_gain_ = 1.0f / chroma.gain;
    chroma_offset_ = chroma.offset;
    const LumaWeights weights = luma_weights(reading.matrix);
    kr_ = weights.kr;
    kb_ = weights.kb;
    // 8.5 units of 1024 steps make 8704 intervals. The two extra entries are the end point at 8.0
    // and a neighbour above it, so linear() can interpolate at the top too. Signal 0 lies at index
    // 512.
    const auto steps = static_cast<size_t>((TABLE_HIGH - TABLE_LOW) * TABLE_STEPS) + 2;
    table_.resize(steps);
    for (size_t i = 0; i < steps; ++i) {
        const double signal = TABLE_LOW + static_cast<double>(i) / TABLE_STEPS;
        switch (reading.transfer) {
            case ColourTransfer::Pq: table_[i] = static_cast<float>(pq_nits(signal)); break;
            // This is scene light, not nits yet: the display gain depends on all three components
            // of a pixel, so nits() applies it after the lookup.
            case ColourTransfer::Hlg: table_[i] = static_cast<float>(hlg_scene_light(signal)); break;
            // Negative signals are held at 0, as a negative base with a fractional exponent gives
            // NaN. Signal 1.0 yields the reference white and 0.5 about 0.19 of it.
            case ColourTransfer::Bt709:
                // The host's SDR white stands for the HDR reference white, through BT.1886's gamma of 2.4.
                table_[i] = static_cast<float>(HDR_REFERENCE_WHITE_NITS * std::pow(std::max(signal, 0.0), 2.4));
                break;
        }
    }
    const Matrix bt2020 = rgb_to_xyz(BT2020_XY);
    // BT.2020 light goes to XYZ and from there to the target's primaries, where a negative
    // component means the colour is out of reach. Pure BT.2020 red at 100 nits becomes about 166,
    // -12 and -2 in BT.709, well past the tolerance.
    to_bt709_ = multiply(inverse(rgb_to_xyz(BT709_XY)), bt2020);
    to_p3_ = multiply(inverse(rgb_to_xyz(P3_XY)), bt2020);
}

double LightMeter::linear(double signal) const {
    // Signals beyond the table take the value at its nearest end. The position counts in table
    // steps: 0.25 gives 0.75 * 1024 = 768.
    const double at = (std::clamp(signal, TABLE_LOW, TABLE_HIGH) - TABLE_LOW) * TABLE_STEPS;
    const auto i = static_cast<size_t>(at);
    if (i + 1 >= table_.size()) return table_.back();
    const double f = at - static_cast<double>(i);
    return table_[i] + f * (table_[i + 1] - table_[i]);
}

std::array<double, 3> LightMeter::nits(const YcPixel& pixel) const {
    const double y = (pixel.y - luma_offset_) * luma_gain_;
    const double cb = (pixel.cb - chroma_offset_) * chroma_gain_;
    const double cr = (pixel.cr - chroma_offset_) * chroma_gain_;
    // Inverts the luma and colour-difference equations, in which Cb and Cr span -0.5 to 0.5. Green
    // comes last because it is what remains of luma once the red and blue shares are taken out,
    // divided by its own weight.
    const double r = y + 2.0 * (1.0 - kr_) * cr;
    const double b = y + 2.0 * (1.0 - kb_) * cb;
    const double g = (y - kr_ * r - kb_ * b) / (1.0 - kr_ - kb_);
    std::array<double, 3> rgb = {linear(r), linear(g), linear(b)};
    if (reading_.transfer == ColourTransfer::Hlg) {
        // BT.2100's OOTF on the nominal display: the scene's luminance raised by the system gamma.
        const double scene = std::max(kr_ * rgb[0] + (1.0 - kr_ - kb_) * rgb[1] + kb_ * rgb[2], 0.0);
        // The exponent is the gamma less one because the gain multiplies components that already
        // hold the scene light once. One gain for all three keeps their ratios, and so the hue.
        const double gain = HLG_NOMINAL_PEAK_NITS * std::pow(scene, HLG_SYSTEM_GAMMA - 1.0);
        for (double& component : rgb) component *= gain;
    }
    return rgb;
}

BandLight LightMeter::measure(const HostFrame& picture, const ScopeSettings& settings) const {
    BandLight light;
    const bool vertical = settings.vertical();
    const int32_t along = vertical ? picture.height() : picture.width();
    // A picture converted to the host's SDR reads as BT.709, so its gamut excursions are gone and
    // counting them would say nothing about the source.
    const bool gamut = reading_.primaries == ColourPrimaries::Bt2020 && reading_.transfer != ColourTransfer::Bt709;
    int64_t outside_bt709 = 0, outside_p3 = 0, samples = 0;
    double sum = 0.0;
    // The lines must lie inside the picture, so `settings` has to be decoded for this picture's
    // size.
    for (int32_t line = settings.first_line; line < settings.first_line + settings.line_count; ++line) {
        for (int32_t s = 0; s < along; ++s) {
            const YcPixel& pixel = vertical ? picture.at(line, s) : picture.at(s, line);
            const std::array<double, 3> rgb = nits(pixel);
            // The level is the largest component, not the luminance, and is at least 0. Two pixels
            // at 100 and 300 nits give a mean of 200 and a maximum of 300.
            const double level = std::max({rgb[0], rgb[1], rgb[2], 0.0});
            light.max_nits = std::max(light.max_nits, level);
            sum += level;
            if (level > reading_.above_nits) ++light.above;
            if (gamut) {
                if (outside(apply(to_bt709_, rgb))) ++outside_bt709;
                if (outside(apply(to_p3_, rgb))) ++outside_p3;
            }
            ++samples;
        }
    }
    light.mean_nits = samples == 0 ? 0.0 : sum / static_cast<double>(samples);
    // Left empty otherwise, which tells "not measured" from a count of zero.
    if (gamut) {
        light.outside_bt709 = outside_bt709;
        light.outside_p3 = outside_p3;
    }
    return light;
}

std::optional<LightMeter> light_meter_for(const StreamTraits& traits, double above_nits) {
    const ColourUse& colour = traits.colour;
    if (!is_hdr(colour.transfer) || colour.family_rgb) return std::nullopt;
    // Without the codes the plug-in sees the converted picture, so matrix, transfer and primaries
    // must switch together; the encoding applies either way.
    const bool coded = hands_over_codes(colour);
    return LightMeter(LightReading{coded ? colour.matrix : ColourMatrix::Bt601,
                                   coded ? colour.transfer : ColourTransfer::Bt709,
                                   coded ? colour.primaries : ColourPrimaries::Bt709, traits.encoding, above_nits});
}

}  // namespace vistrace
