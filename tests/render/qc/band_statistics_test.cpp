/*
 * Checks the figures `measure_band` takes from the rows or columns the plug-in's settings select:
 * extremes, mean, and samples outside the legal and nominal ranges. `settings_for` sets up an
 * emulated host and turns its state into `ScopeSettings`, and `pattern` supplies a drawn picture;
 * other tests write single pixels to hit exact limits. The legal window follows the `LevelMapping`
 * passed in, while the nominal count is tied to the host's full range. Expected values are worked
 * out from the picture's geometry or recomputed pixel by pixel.
 */
#include "render/qc/band_statistics.h"

#include <gtest/gtest.h>

#include <functional>

#include "emuhost/rgb_conversion.h"
#include "host/filter_table.h"
#include "render/media/pattern/test_patterns.h"
#include "render/qc/band_report.h"

using namespace vistrace;

namespace {

// Settings depend on the picture's size, because a band reaching past the edge is cut to fit.
// `configure` therefore runs first, and the size is applied when the settings are read.
ScopeSettings settings_for(const HostFrame& picture, const std::function<void(EmulatedHost&)>& configure) {
    EmulatedHost host(GetFilterTable());
    configure(host);
    return host_scope_settings(host, picture.width(), picture.height());
}

HostFrame pattern(TestPattern which, int32_t width, int32_t height) {
    HostFrame frame = HostFrame::with_margin(width, height);
    draw_test_pattern(which, frame);
    return frame;
}

TEST(BandStatistics, SeventyFivePercentBarsGiveTheirExactLevels) {
    const HostFrame bars = pattern(TestPattern::Bars75, 720, 576);
    const BandStatistics band = measure_band(
        7, bars, settings_for(bars, [](EmulatedHost& h) { h.set_track(TRACK_Y, 300); }), LevelMapping::Codes);
    EXPECT_EQ(band.frame, 7);
    EXPECT_EQ(band.family, ScopeFamily::YcWaveform);
    EXPECT_FALSE(band.vertical);
    EXPECT_EQ(band.first_line, 300);
    EXPECT_EQ(band.line_count, 1);
    EXPECT_EQ(band.samples, 720);

    // Bar i covers the columns x with x * 7 / 720 == i: 103 each, the last 102.
    constexpr int BARS[7][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};
    // 720 / 7 is not whole: the bars start at columns 0, 103, 206 and so on to 618, which leaves
    // 102 for the last.
    constexpr int COLUMNS[7] = {103, 103, 103, 103, 103, 103, 102};
    double sums[3] = {0, 0, 0};
    for (int i = 0; i < 7; ++i) {
        // The mean is expected as each bar's colour weighted by its width. The sums stay whole
        // numbers, so dividing by 720 once at the end adds no error of its own.
        const YcPixel colour = bar_colour(BARS[i][0], BARS[i][1], BARS[i][2], 0.75);
        sums[0] += COLUMNS[i] * colour.y;
        sums[1] += COLUMNS[i] * colour.cb;
        sums[2] += COLUMNS[i] * colour.cr;
    }
    struct Want {
        const char* name;
        int32_t minimum, maximum;
    };
    // Blue is the darkest bar, white the brightest; yellow and blue, cyan and red swing Cb and Cr furthest.
    const Want want[3] = {{"Y", 350, 3072}, {"Cb", -1536, 1536}, {"Cr", -1536, 1536}};
    for (size_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(want[c].name);
        EXPECT_EQ(component_names(band.family)[c], want[c].name);
        // Blue's luma is 0.114 * 0.75 * 4096, about 350, and white's is 3072. Yellow and blue
        // reach Cb of 0.5 * 0.75 * 4096 = 1536 on either side.
        EXPECT_EQ(band.components[c].minimum, want[c].minimum);
        EXPECT_EQ(band.components[c].maximum, want[c].maximum);
        EXPECT_DOUBLE_EQ(band.mean(c), sums[c] / 720.0);
        // Inside even the narrower CCIR 601 window of code levels.
        EXPECT_EQ(band.components[c].outside_legal, 0);
        EXPECT_EQ(band.components[c].outside_nominal, 0);
    }
}

TEST(BandStatistics, OutsideLegalShareOfRampsAndHundredPercentBars) {
    struct Case {
        const char* label;
        TestPattern pattern;
        int32_t width;
        LevelMapping levels;
        std::array<int64_t, 3> outside_legal;
    };
    // In the 100% bars only white leaves the luma window: yellow, the next brightest, has 0.886 *
    // 4096, about 3629, and blue, the darkest, about 467. Green and magenta come closest in Cr
    // with about 1715, still inside 1792.
    const Case cases[] = {
        // On 4097 columns the ramp's Y is the column itself: 0..255 and 3761..4096 lie outside.
        {"luma ramp, codes", TestPattern::LumaRamp, 4097, LevelMapping::Codes, {256 + 336, 0, 0}},
        {"luma ramp, nominal", TestPattern::LumaRamp, 4097, LevelMapping::Nominal, {0, 0, 0}},
        // Cb runs from -2048 to 2048: 256 columns beyond each end of +-1792. Cr is constant on a row.
        {"chroma sweep, codes", TestPattern::ChromaSweep, 4097, LevelMapping::Codes, {0, 512, 0}},
        // White passes 3760; yellow and blue reach Cb +-2048; cyan and red reach Cr +-2048.
        {"100% bars, codes", TestPattern::Bars100, 720, LevelMapping::Codes, {103, 103 + 102, 103 + 103}},
        {"100% bars, nominal", TestPattern::Bars100, 720, LevelMapping::Nominal, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Row 50 of the chroma sweep has Cr inside both windows.
        const HostFrame picture = pattern(c.pattern, c.width, 100);
        const BandStatistics band = measure_band(
            0, picture, settings_for(picture, [](EmulatedHost& h) { h.set_track(TRACK_Y, 50); }), c.levels);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(band.components[k].outside_legal, c.outside_legal[k]) << component_names(band.family)[k];
            // One row is measured, so the sample count equals the width: the luma ramp under codes
            // gives 592 / 4097.
            EXPECT_DOUBLE_EQ(band.outside_legal_share(k),
                             static_cast<double>(c.outside_legal[k]) / static_cast<double>(c.width));
            // Zero under either mapping: the patterns touch 0, 4096 and +-2048 but do not pass
            // them, and the ends count as inside.
            EXPECT_EQ(band.components[k].outside_nominal, 0);
        }
    }
}

TEST(BandStatistics, OutsideNominalCountsSamplesBeyondTheHostRange) {
    HostFrame picture = HostFrame::with_margin(8, 4);
    // Values exactly on a limit (0, 4096, +-2048) sit beside values one step past it, so an
    // off-by-one in either direction changes a count. Column 3 is outside in all three components
    // and must count once in each.
    const YcPixel row[8] = {{-1, 0, 0},       {0, -2048, 2048}, {4096, 0, 0}, {4097, 2049, -2049},
                            {2048, -2049, 0}, {5000, 0, 0},     {2048, 0, 0}, {2048, 0, 0}};
    for (int32_t x = 0; x < 8; ++x) picture.at(x, 2) = row[x];
    const BandStatistics band = measure_band(
        0, picture, settings_for(picture, [](EmulatedHost& h) { h.set_track(TRACK_Y, 2); }), LevelMapping::Nominal);
    EXPECT_EQ(band.components[0].outside_nominal, 3);  // -1, 4097, 5000
    EXPECT_EQ(band.components[1].outside_nominal, 2);  // 2049, -2049
    EXPECT_EQ(band.components[2].outside_nominal, 1);  // -2049
    // The extremes are the raw levels, not cut to the nominal range, so the size of an excursion
    // stays visible.
    EXPECT_EQ(band.components[0].minimum, -1);
    EXPECT_EQ(band.components[0].maximum, 5000);
}

TEST(BandStatistics, MeasuresTheLinesThePluginSelects) {
    // Y tells the row, Cb the column.
    HostFrame picture = HostFrame::with_margin(160, 120);
    for (int32_t y = 0; y < 120; ++y) {
        for (int32_t x = 0; x < 160; ++x)
            picture.at(x, y) = YcPixel{static_cast<int16_t>(1000 + y), static_cast<int16_t>(x), 0};
    }
    struct Case {
        const char* label;
        std::function<void(EmulatedHost&)> configure;
        bool vertical;
        int32_t first, count;
    };
    // The band starts at the track's position, moved to the last line if it lies past the picture,
    // and its width is then cut at the edge. Row 500 of 120 becomes 119 with one row left of nine;
    // column 150 of 160 leaves 10 of 30.
    const Case cases[] = {
        {"rows",
         [](EmulatedHost& h) {
             h.set_track(TRACK_Y, 30);
             h.set_track(TRACK_WIDTH, 4);
         },
         false, 30, 4},
        {"row past the bottom: the last row",
         [](EmulatedHost& h) {
             h.set_track(TRACK_Y, 500);
             h.set_track(TRACK_WIDTH, 9);
         },
         false, 119, 1},
        {"columns cut at the right edge",
         [](EmulatedHost& h) {
             h.set_check(CHECK_VERTICAL, 1);
             h.set_track(TRACK_X, 150);
             h.set_track(TRACK_WIDTH, 30);
         },
         true, 150, 10},
        {"vectorscope over columns",
         [](EmulatedHost& h) {
             h.set_check(CHECK_VECTORSCOPE, 1);
             h.set_check(CHECK_VERTICAL, 1);
             h.set_track(TRACK_X, 5);
         },
         true, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const BandStatistics band = measure_band(0, picture, settings_for(picture, c.configure), LevelMapping::Nominal);
        EXPECT_EQ(band.vertical, c.vertical);
        EXPECT_EQ(band.first_line, c.first);
        EXPECT_EQ(band.line_count, c.count);
        // A band of rows spans the width and a band of columns the height: 4 rows give 640
        // samples, 10 columns give 1200.
        EXPECT_EQ(band.samples, int64_t{c.count} * (c.vertical ? 120 : 160));
        // Picks the component that numbers the lines across the band, so its extremes name the
        // first and last line read. Rows 30 to 33 give Y from 1030 to 1033; columns 150 to 159
        // give Cb from 150 to 159.
        const ComponentFigures& across = band.components[c.vertical ? 1 : 0];
        const int32_t base = c.vertical ? 0 : 1000;
        EXPECT_EQ(across.minimum, base + c.first);
        EXPECT_EQ(across.maximum, base + c.first + c.count - 1);
    }
}

TEST(BandStatistics, RgbIsTheHostsRowConversion) {
    const HostFrame sweep = pattern(TestPattern::ChromaSweep, 256, 64);
    const BandStatistics band = measure_band(0, sweep,
                                             settings_for(sweep,
                                                          [](EmulatedHost& h) {
                                                              h.set_check(CHECK_RGB, 1);
                                                              h.set_track(TRACK_Y, 0);
                                                          }),
                                             LevelMapping::Codes);
    // The checks below make sense only if the RGB setting selected the RGB family, so the test
    // stops here otherwise.
    ASSERT_EQ(component_names(band.family)[0], "R");
    std::vector<RgbPixel> row(256);
    // Converts the row in a single call, which reads 256 neighbouring pixels from the address of
    // the first.
    convert_yc_row_to_rgb(row.data(), &sweep.at(0, 0), 256);
    // Starting from the opposite ends of the byte range lets the first pixel replace both values.
    std::array<int32_t, 3> low{255, 255, 255}, high{0, 0, 0};
    std::array<int64_t, 3> sum{}, outside{}, clipped{};
    for (int32_t x = 0; x < 256; ++x) {
        const std::array<int32_t, 3> bytes{row[x].r, row[x].g, row[x].b};
        // The bytes are already limited to 0..255 and can't tell a clipped colour from one that
        // just reaches the end, so clipping is judged on the levels before that.
        const RgbLevels levels = yc_to_rgb_levels(sweep.at(x, 0));
        const std::array<int32_t, 3> unclipped{levels.r, levels.g, levels.b};
        for (size_t c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], bytes[c]);
            high[c] = std::max(high[c], bytes[c]);
            sum[c] += bytes[c];
            // The comparison adds 1 or 0. A clipped colour ends at 0 or 255, both outside 16..235,
            // so it is counted here too.
            outside[c] += bytes[c] < 16 || bytes[c] > 235;
            clipped[c] += unclipped[c] < 0 || unclipped[c] > 255;
        }
    }
    for (size_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(component_names(band.family)[c]);
        EXPECT_EQ(band.components[c].minimum, low[c]);
        EXPECT_EQ(band.components[c].maximum, high[c]);
        EXPECT_EQ(band.components[c].sum, sum[c]);
        EXPECT_EQ(band.components[c].outside_legal, outside[c]);
        // The top row's Cr of 2048 with Cb from -2048 to 2048 leaves the RGB gamut in every component.
        EXPECT_GT(clipped[c], 0);
        // For RGB, outside nominal means clipped in the conversion, a count the minimum and
        // maximum bytes alone would not give.
        EXPECT_EQ(band.components[c].outside_nominal, clipped[c]);
    }
}

TEST(BandStatistics, RgbUnderNominalLevelsCountsOnlyClippedColours) {
    HostFrame picture = HostFrame::with_margin(4, 1);
    picture.at(0, 0) = YcPixel{0, 0, 0};        // black: legal
    picture.at(1, 0) = YcPixel{4096, 0, 0};     // white: legal
    picture.at(2, 0) = YcPixel{4096, 2048, 0};  // white plus the full blue swing: B clips
    picture.at(3, 0) = YcPixel{0, 2048, 2048};  // black plus full Cb and Cr: G clips below 0
    // The nominal RGB window is 0..255, which no byte can leave. The legal count can rise above
    // zero only if it looks at the levels before clipping.
    const BandStatistics band = measure_band(0, picture,
                                             settings_for(picture,
                                                          [](EmulatedHost& h) {
                                                              h.set_check(CHECK_RGB, 1);
                                                              h.set_track(TRACK_Y, 0);
                                                          }),
                                             LevelMapping::Nominal);
    // Red stays in range throughout: the last pixel reaches about 0.701 * 255 = 179 and the two
    // white ones 255.
    EXPECT_EQ(band.components[0].outside_legal, 0);
    EXPECT_EQ(band.components[1].outside_legal, 1);
    // Green of the last pixel works out near -135 before clipping, yet the minimum comes from the
    // clipped byte.
    EXPECT_EQ(band.components[1].minimum, 0);
    // Blue of the third pixel is about 255 + 226 = 481. The last pixel's 226 is inside, so one
    // sample counts.
    EXPECT_EQ(band.components[2].outside_legal, 1);
    EXPECT_EQ(band.components[2].outside_nominal, 1);
    EXPECT_EQ(band.components[2].maximum, 255);
}

}  // namespace
