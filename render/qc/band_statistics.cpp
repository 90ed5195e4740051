/*
 * Computes minimum, maximum, sum and out-of-window counts for the three components of the selected
 * lines. measure_band() takes one of two routes: YC values in rows go through add_row() a
 * component at a time, while columns and RGB go pixel by pixel through FigureCollector. Both start
 * from no_figures() and must give the same figures for the same samples. Means and shares are
 * derived later from the stored sums and counts.
 */
#include "render/qc/band_statistics.h"

#include <algorithm>
#include <limits>

#include "emuhost/rgb_conversion.h"

namespace vistrace {

namespace {

// A component's figures before its first sample: any sample is both its minimum and its maximum.
ComponentFigures no_figures() {
    ComponentFigures figures;
    // The struct's default zeros would stick: Y samples from 200 to 900 would report a minimum of
    // 0.
    figures.minimum = std::numeric_limits<int32_t>::max();
    figures.maximum = std::numeric_limits<int32_t>::min();
    return figures;
}

// Gathers one component's figures; a band always has at least one sample.
class FigureCollector {
public:
    // Takes both windows up front; a collector serves one component for the whole band.
    FigureCollector(LevelWindow legal, LevelWindow nominal) : legal_(legal), nominal_(nominal), figures_(no_figures()) {}

    // `level` is counted against the windows; `shown` is the value the layout shows.
    void add(int32_t level, int32_t shown) {
        // Minimum, maximum and sum follow the shown value, the windows the unclipped level. A red
        // level of 270 enters the maximum and the mean as 255 but is tested against the windows as
        // 270, so clipping cannot hide an excursion.
        figures_.minimum = std::min(figures_.minimum, shown);
        figures_.maximum = std::max(figures_.maximum, shown);
        figures_.sum += shown;
        if (!legal_.contains(level)) ++figures_.outside_legal;
        if (!nominal_.contains(level)) ++figures_.outside_nominal;
    }
    const ComponentFigures& figures() const { return figures_; }

private:
    LevelWindow legal_, nominal_;
    ComponentFigures figures_;
};

// Limits a converted level to the byte range: -12 becomes 0 and 270 becomes 255.
int32_t clip_to_byte(int32_t level) { return std::clamp(level, 0, 255); }

// The YC waveform's rows, the common case: one component of a row at a time, without a branch a sample.
template <int16_t YcPixel::*Component>
void add_row(const YcPixel* row, int32_t count, LevelWindow legal, LevelWindow nominal, ComponentFigures& figures) {
    // Minimum and maximum carry on from the rows before, while the sum and counts start at zero
    // for this row and are added to the totals at the end.
    int32_t minimum = figures.minimum, maximum = figures.maximum;
    int64_t sum = 0, outside_legal = 0, outside_nominal = 0;
    for (int32_t x = 0; x < count; ++x) {
        const int32_t level = row[x].*Component;
        minimum = std::min(minimum, level);
        maximum = std::max(maximum, level);
        sum += level;
        // The negated test is 0 or 1 and is added as a number, which takes the place of a branch.
        outside_legal += static_cast<int64_t>(!legal.contains(level));
        outside_nominal += static_cast<int64_t>(!nominal.contains(level));
    }
    figures.minimum = minimum;
    figures.maximum = maximum;
    figures.sum += sum;
    figures.outside_legal += outside_legal;
    figures.outside_nominal += outside_nominal;
}

}  // namespace

double BandStatistics::mean(size_t component) const {
    // A default BandStatistics has no samples, and the test keeps it from dividing by zero.
    return samples == 0 ? 0.0 : static_cast<double>(components[component].sum) / static_cast<double>(samples);
}

double BandStatistics::outside_legal_share(size_t component) const {
    return samples == 0 ? 0.0 : static_cast<double>(components[component].outside_legal) / static_cast<double>(samples);
}

// The vectorscope gets the YC names too, as its figures are taken from the same host values.
std::array<std::string_view, 3> component_names(ScopeFamily family) {
    if (family == ScopeFamily::RgbWaveform) return {"R", "G", "B"};
    return {"Y", "Cb", "Cr"};
}

std::string_view family_name(ScopeFamily family) {
    switch (family) {
    case ScopeFamily::Vectorscope:
        return "vectorscope";
    case ScopeFamily::RgbWaveform:
        return "rgb-waveform";
    // Leaves the switch for the return below it, which also answers for a value outside the
    // enumeration.
    case ScopeFamily::YcWaveform:
        break;
    }
    return "yc-waveform";
}

std::string_view orientation_name(bool vertical) { return vertical ? "columns" : "rows"; }

BandStatistics measure_band(int32_t number, const HostFrame& picture, const ScopeSettings& settings,
                            LevelMapping levels) {
    BandStatistics band;
    band.frame = number;
    band.family = settings.family();
    band.vertical = settings.vertical();
    band.first_line = settings.first_line;
    band.line_count = settings.line_count;
    const int32_t along = band.vertical ? picture.height() : picture.width();
    // Widened before multiplying, so the product is formed in 64 bits. Four rows of a picture 1920
    // wide give 7680 samples, the divisor of every mean and share.
    band.samples = int64_t{band.line_count} * along;

    const ComponentWindows legal = legal_windows(levels);
    const ComponentWindows nominal = nominal_windows();
    const bool rgb = band.family == ScopeFamily::RgbWaveform;
    // Rows of YC values need no conversion and can be read straight along memory; the other cases
    // need the general loop below.
    if (!rgb && !band.vertical) {
        band.components.fill(no_figures());
        for (int32_t line = band.first_line; line < band.first_line + band.line_count; ++line) {
            // add_row() steps this pointer through `along` pixels, so it relies on a row's pixels
            // lying next to each other.
            const YcPixel* row = &picture.at(0, line);
            add_row<&YcPixel::y>(row, along, legal.luma, nominal.luma, band.components[0]);
            add_row<&YcPixel::cb>(row, along, legal.chroma, nominal.chroma, band.components[1]);
            add_row<&YcPixel::cr>(row, along, legal.chroma, nominal.chroma, band.components[2]);
        }
        return band;
    }
    // FigureCollector has no default constructor, so all three are built in one go with their
    // windows. Their order is that of component_names().
    std::array<FigureCollector, 3> collectors =
        rgb ? std::array<FigureCollector, 3>{FigureCollector{legal.rgb, nominal.rgb},
                                             FigureCollector{legal.rgb, nominal.rgb},
                                             FigureCollector{legal.rgb, nominal.rgb}}
            : std::array<FigureCollector, 3>{FigureCollector{legal.luma, nominal.luma},
                                             FigureCollector{legal.chroma, nominal.chroma},
                                             FigureCollector{legal.chroma, nominal.chroma}};
    for (int32_t line = band.first_line; line < band.first_line + band.line_count; ++line) {
        for (int32_t s = 0; s < along; ++s) {
            // In the vertical layouts the line is the x coordinate and `s` runs down the column;
            // otherwise the line is y.
            const YcPixel& pixel = band.vertical ? picture.at(line, s) : picture.at(s, line);
            if (rgb) {
                // Converted once a pixel, as every RGB level depends on Y, Cb and Cr together.
                const RgbLevels level = yc_to_rgb_levels(pixel);
                collectors[0].add(level.r, clip_to_byte(level.r));
                collectors[1].add(level.g, clip_to_byte(level.g));
                collectors[2].add(level.b, clip_to_byte(level.b));
            } else {
                // YC values are shown unclipped, so the level and the shown value are the same,
                // just as in add_row().
                collectors[0].add(pixel.y, pixel.y);
                collectors[1].add(pixel.cb, pixel.cb);
                collectors[2].add(pixel.cr, pixel.cr);
            }
        }
    }
    for (size_t c = 0; c < 3; ++c) band.components[c] = collectors[c].figures();
    return band;
}

}  // namespace vistrace
