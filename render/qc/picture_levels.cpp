/*
 * Measures a frame in two passes over the same area, then compares its luma with the frame before.
 * The first pass filters Y, Cb and Cr, derives R, G and B and counts what leaves the windows; the
 * second reads the unfiltered luma for black and white counts and copies it out. LumaHistory takes
 * that copy, so its calls must come in frame order, while measure() keeps no state between frames.
 */
#include "render/qc/picture_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vistrace {

namespace {

// The window's ends on the normalised scale (0 black, 1 white), widened by
// half an 8-bit code: a value counts as inside when it rounds to a code
// inside, so the rounding of derived R, G and B never counts.
struct NormalisedWindow {
    float low, high;  // inside: low <= v < high
};

NormalisedWindow normalised(const CodeWindow& window) {
    // Code 16 maps to 0 and code 235 to 1. A window of 16..235 therefore becomes (15.5 - 16) / 219
    // = -0.0023 up to (235.5 - 16) / 219 = 1.0023.
    return {static_cast<float>((window.low - 0.5 - 16.0) / 219.0), static_cast<float>((window.high + 0.5 - 16.0) / 219.0)};
}

// Running figures of one component, row by row.
class Excursion {
public:
    // Starts at the opposite extremes so that the first value replaces both. With no values these
    // extremes would be reported, which is why measure() returns early on an empty area.
    Excursion() {
        lowest_.fill(std::numeric_limits<float>::max());
        highest_.fill(std::numeric_limits<float>::lowest());
    }

    // In lanes of LANES values, elementwise, so that the compiler keeps them in vector registers.
    void add_row(const float* values, int32_t count, NormalisedWindow window) {
        // Row counts are 32-bit to match the width of the floats in the lanes; they are added to
        // the 64-bit totals after the row, so a long run of rows cannot overflow them.
        std::array<int32_t, LANES> below{}, above{};
        int32_t i = 0;
        constexpr int32_t STEP = static_cast<int32_t>(LANES);
        for (; i + STEP <= count; i += STEP) {
            for (size_t k = 0; k < LANES; ++k) {
                const float v = values[i + static_cast<int32_t>(k)];
                below[k] += v < window.low ? 1 : 0;
                above[k] += v >= window.high ? 1 : 0;
                lowest_[k] = v < lowest_[k] ? v : lowest_[k];
                highest_[k] = v > highest_[k] ? v : highest_[k];
            }
        }
        // The values left over when the row is not a multiple of LANES go to lane 0; which lane
        // holds a figure does not matter, as the lanes are merged in the end.
        for (; i < count; ++i) {
            const float v = values[i];
            below[0] += v < window.low ? 1 : 0;
            above[0] += v >= window.high ? 1 : 0;
            lowest_[0] = std::min(lowest_[0], v);
            highest_[0] = std::max(highest_[0], v);
        }
        for (size_t k = 0; k < LANES; ++k) {
            below_ += below[k];
            above_ += above[k];
        }
    }

    ComponentExcursion figures() const {
        return {below_, above_, 100.0 * *std::min_element(lowest_.begin(), lowest_.end()),
                100.0 * *std::max_element(highest_.begin(), highest_.end())};
    }

private:
    static constexpr size_t LANES = 8;
    int64_t below_ = 0, above_ = 0;
    std::array<float, LANES> lowest_, highest_;
};

int32_t clamp_index(int32_t i, int32_t count) { return std::clamp(i, 0, count - 1); }

}  // namespace

SignalScale signal_scale(const YcEncoding& encoding, ColourMatrix matrix) {
    // Scales 8-bit codes to the stream's depth: at 10 bits k is 4, so black is code 64 and white
    // 940, while full range runs from 0 to 1023.
    const double k = std::ldexp(1.0, encoding.bit_depth - 8);
    const double top = std::ldexp(1.0, encoding.bit_depth) - 1.0;
    const bool limited = encoding.range == ColourRange::Limited;
    const LevelLine luma = luma_line(encoding);
    const LevelLine chroma = chroma_line(encoding);
    SignalScale scale;
    scale.black = ((limited ? 16.0 * k : 0.0) - luma.offset) * luma.gain;
    scale.white = ((limited ? 235.0 * k : top) - luma.offset) * luma.gain;
    // A swing is a distance between two levels, so the line's offset cancels and only its gain
    // applies; 224 is 240 - 16.
    scale.chroma_swing = (limited ? 224.0 * k : top) * chroma.gain;
    scale.matrix = matrix;
    return scale;
}

FrameLevels PictureLevels::measure(const HostFrame& picture, const MeasuredArea& area,
                                   std::vector<int16_t>& luma) const {
    FrameLevels levels;
    levels.samples = area.samples();
    // Sized before the early return, so an empty area also empties `luma`, and LumaHistory::next()
    // then gives no difference for it.
    luma.resize(static_cast<size_t>(levels.samples));
    if (levels.samples == 0) return levels;
    measure_levels(picture, area, levels);
    measure_luma(picture, area, levels, luma);
    return levels;
}

void PictureLevels::measure_levels(const HostFrame& picture, const MeasuredArea& area, FrameLevels& levels) const {
    const int32_t width = picture.width(), height = picture.height();
    const int32_t count = area.x1 - area.x0;
    // Y, Cb, Cr of columns x0 - 1 .. x1 after the vertical pass (edges repeated), interleaved as in the
    // picture, so both passes run over contiguous values; then the row after both, times 16 (the
    // filter's gain), normalised.
    const size_t padded = 3 * (static_cast<size_t>(count) + 2);
    std::vector<int32_t> vertical(padded), filtered(3 * static_cast<size_t>(count));
    std::vector<float> y(static_cast<size_t>(count)), cb(y.size()), cr(y.size()), r(y.size()), g(y.size()),
        b(y.size());
    const LumaWeights weights = luma_weights(scale_.matrix);
    const float kr = static_cast<float>(weights.kr), kb = static_cast<float>(weights.kb);
    const float kg = 1.0f - kr - kb;
    // Takes the filter's gain out together with the scale: with black 0 and white 4096, a flat
    // white area sums to 65536 and comes out as 1.
    const float luma_gain = static_cast<float>(1.0 / (16.0 * (scale_.white - scale_.black)));
    const float luma_offset = static_cast<float>(-scale_.black / (scale_.white - scale_.black));
    const float chroma_gain = static_cast<float>(1.0 / (16.0 * scale_.chroma_swing));
    // R = Y + cr_to_r Cr, B = Y + cb_to_b Cb, G = Y - cb_to_g Cb - cr_to_g Cr, with Cb and Cr in +-0.5.
    const float cr_to_r = 2.0f * (1.0f - kr), cb_to_b = 2.0f * (1.0f - kb);
    // Solves Y = kr R + kg G + kb B for G once R and B are put in terms of Y, Cr and Cb.
    const float cb_to_g = kb * cb_to_b / kg, cr_to_g = kr * cr_to_r / kg;
    const NormalisedWindow luma_window = normalised(limits_.luma), rgb_window = normalised(limits_.rgb);
    std::array<Excursion, LEVEL_COMPONENTS> figures;
    // With the low-pass off all three taps read the same row, so the vertical sum is 4 times the
    // sample. The horizontal step multiplies by 4 again, and the total gain stays 16, as the
    // factors above expect.
    const int32_t vertical_taps = limits_.low_pass ? 1 : 0;
    const size_t values = 3 * static_cast<size_t>(count);

    for (int32_t row = area.y0; row < area.y1; ++row) {
        // A pixel is three int16_t, so a row is a run of them.
        const auto samples = [&](int32_t line, int32_t x) {
            return reinterpret_cast<const int16_t*>(&picture.at(x, clamp_index(line, height)));
        };
        const auto vertical_pass = [&](size_t at, int32_t x, size_t length) {
            const int16_t* above = samples(row - vertical_taps, x);
            const int16_t* middle = samples(row, x);
            const int16_t* below = samples(row + vertical_taps, x);
            for (size_t j = 0; j < length; ++j) vertical[at + j] = above[j] + 2 * middle[j] + below[j];
        };
        // The area's outer neighbours come from the picture itself where it has them, so a band is
        // filtered with the real pixels around it; a column is repeated only at the picture's own
        // edge.
        vertical_pass(0, clamp_index(area.x0 - 1, width), 3);
        vertical_pass(3, area.x0, values);
        vertical_pass(padded - 3, clamp_index(area.x1, width), 3);
        if (limits_.low_pass) {
            // Values 3 apart are the same component of neighbouring pixels. `vertical` starts one
            // pixel to the left of the area, so j + 3 is the pixel itself and j and j + 6 are its
            // neighbours.
            for (size_t j = 0; j < values; ++j) filtered[j] = vertical[j] + 2 * vertical[j + 3] + vertical[j + 6];
        } else {
            for (size_t j = 0; j < values; ++j) filtered[j] = 4 * vertical[j + 3];
        }
        for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
            // The sums reach at most 16 x 32768 in size, which a float holds exactly.
            y[i] = static_cast<float>(filtered[3 * i]);
            cb[i] = static_cast<float>(filtered[3 * i + 1]);
            cr[i] = static_cast<float>(filtered[3 * i + 2]);
        }
        // R, G and B are not clipped here, because the excursions outside black..white are what is
        // counted. Y is normalised in place, after its raw sum has been read.
        for (int32_t i = 0; i < count; ++i) {
            const float luma = y[i] * luma_gain + luma_offset;
            const float blue_difference = cb[i] * chroma_gain, red_difference = cr[i] * chroma_gain;
            y[i] = luma;
            r[i] = luma + cr_to_r * red_difference;
            g[i] = luma - cb_to_g * blue_difference - cr_to_g * red_difference;
            b[i] = luma + cb_to_b * blue_difference;
        }
        figures[LEVEL_Y].add_row(y.data(), count, luma_window);
        figures[LEVEL_R].add_row(r.data(), count, rgb_window);
        figures[LEVEL_G].add_row(g.data(), count, rgb_window);
        figures[LEVEL_B].add_row(b.data(), count, rgb_window);
    }
    for (size_t c = 0; c < LEVEL_COMPONENTS; ++c) {
        levels.components[c] = figures[c].figures();
    }
}

// Works on whole host levels: the thresholds are turned into integers once, so each pixel costs
// three integer comparisons.
void PictureLevels::measure_luma(const HostFrame& picture, const MeasuredArea& area, FrameLevels& levels,
                                 std::vector<int16_t>& luma) const {
    const double span = scale_.white - scale_.black;
    // The first whole level below black once black is rounded, so a sample exactly at nominal
    // black does not count. Black 0 gives -1, and white 4096 gives 4097 on the other side.
    const int32_t below_black = static_cast<int32_t>(std::ceil(scale_.black - 0.5)) - 1;
    const int32_t above_white = static_cast<int32_t>(std::floor(scale_.white + 0.5)) + 1;
    // Rounding down loses nothing against whole levels: a black level of 0.1 on 0..4096 is 409.6,
    // and the samples at or below it are those up to 409.
    const int32_t black_top = static_cast<int32_t>(std::floor(scale_.black + limits_.black_level * span));
    const int32_t count = area.x1 - area.x0;
    int16_t* kept = luma.data();
    for (int32_t row = area.y0; row < area.y1; ++row) {
        const YcPixel* pixels = &picture.at(area.x0, row);
        int32_t sub = 0, super = 0, black = 0;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t y = pixels[i].y;
            sub += y <= below_black ? 1 : 0;
            super += y >= above_white ? 1 : 0;
            black += y <= black_top ? 1 : 0;
            kept[i] = pixels[i].y;
        }
        levels.sub_black += sub;
        levels.super_white += super;
        levels.black += black;
        // Rows are packed without gaps, so an index in `luma` means the same position in two
        // frames only when their areas are equal; next() checks this.
        kept += count;
    }
}

std::optional<double> LumaHistory::next(std::vector<int16_t>& luma, const MeasuredArea& area, bool follows) {
    const bool compare = follows && previous_area_.x0 == area.x0 && previous_area_.x1 == area.x1 &&
                         previous_area_.y0 == area.y0 && previous_area_.y1 == area.y1 &&
                         previous_.size() == luma.size() && !luma.empty();
    std::optional<double> difference;
    if (compare) {
        int64_t sum = 0;
        for (size_t i = 0; i < luma.size(); ++i) sum += std::abs(int32_t{luma[i]} - int32_t{previous_[i]});
        // Divided by the black to white span, so the figure does not depend on the level mapping:
        // a mean of 41 levels on a span of 4096 is about 0.01.
        difference = static_cast<double>(sum) / static_cast<double>(luma.size()) / white_;
    }
    // Done even when nothing was compared, so that the frame after a gap is the base for the next
    // one. The caller gets the older frame's buffer back, which measure() can fill again without
    // allocating, and must not read it as this frame's luma.
    std::swap(previous_, luma);
    previous_area_ = area;
    return difference;
}

}  // namespace vistrace
