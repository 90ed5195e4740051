// The vectorscope's sample plot against the plain one (quotients by division,
// the plain line of draw_line_clipped), and its quotient against division for every sample value.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "canvas/draw.h"
#include "emuhost/host_frame.h"
#include "scope/vector_trace.h"
#include "tests/support/same_storage.h"

using namespace vistrace;

namespace {

// Plots one sample the slow, obvious way. Cb grows to the right, and Cr is subtracted so that
// larger values lie higher up: Cb 0, Cr 0 becomes u 2048, v 2047. When joining, the current
// position does not get its pen here; the next call paints it, so whoever traces a whole line must
// paint the last one.
void reference_plot_vector_sample(const YcImage& canvas, const VectorGeometry& geometry, int16_t cb, int16_t cr,
                                  bool first, const ScopeSettings& settings, TraceCursor& cursor) {
    const CanvasPoint point = vector_point(geometry, cb + 2048, 2047 - cr);
    // Any 16-bit sample is accepted, so points beyond the canvas are moved to its nearest edge
    // before they are drawn or stored.
    const int32_t x = point.x < 0 ? 0 : (point.x > canvas.width - 1 ? canvas.width - 1 : point.x);
    const int32_t y = point.y < 0 ? 0 : (point.y > canvas.height - 1 ? canvas.height - 1 : point.y);
    const Pen& pen = PEN_TABLE[settings.invert ? PEN_BLACK : PEN_WHITE];
    // The first sample of a line must not join to the cursor, which still holds the end of the
    // line before.
    if (settings.no_join || first) {
        canvas.at(x, y) = pen;
    } else {
        // The join goes down before the previous point is painted, so the point's pen wins where
        // the two overlap.
        draw_line_clipped(canvas, cursor.vector_col, cursor.vector_row, x, y, PEN_JOIN);
        canvas.at(cursor.vector_col, cursor.vector_row) = pen;
    }
    // The cursor moves in both modes, since the end-of-line paint and the comparisons read it even
    // when nothing is joined.
    cursor.vector_col = x;
    cursor.vector_row = y;
}

TEST(ScopeQuotient, EqualsTruncatingDivisionForEverySampleCoordinate) {
    // u = Cb + 2048 and v = 2047 - Cr of every signed 16-bit component.
    constexpr int32_t LOWEST = -32768 + 2048, HIGHEST = 32767 + 2048;
    // Fixed seeds make the random cases the same on each run of a given build.
    std::mt19937 random(4);
    for (int32_t n = 0; n < 160; ++n) {
        // Takes divisors 1 to 64, then 4096 down to 4065, then 64 random ones from 1 to 4096.
        const int32_t divisor = n < 64 ? n + 1 : (n < 96 ? 4096 - (n - 64) : 1 + static_cast<int32_t>(random() % 4096));
        const VectorGeometry geometry{divisor, 0, 0};
        for (int32_t value = LOWEST; value <= HIGHEST; ++value) {
            // Division truncates toward zero, so with divisor 8 the value -7 must give 0 and not
            // -1. The assertion stops at the first mismatch, as there are over ten million checks.
            ASSERT_EQ(scope_quotient(geometry, value), value / divisor) << value << " / " << divisor;
        }
    }
}

TEST(PlotVectorSampleOracle, RandomLinesMatchThePlainPlot) {
    std::mt19937 random(44);
    // At 105 x 105 the divisor is 39 and coordinate 4095 falls on 105, one past the edge, so
    // clamping is exercised even by nominal values. At 1 x 1 every sample lands on the same pixel.
    const struct { int32_t width, height; } sizes[] = {{720, 576}, {105, 105}, {100, 576}, {33, 20}, {1, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        const VectorGeometry geometry = compute_vector_geometry(size.width, size.height);
        HostFrame expected(size.width, size.height, size.width + 2, size.height + 1, YcPixel{-9, 9, -9});
        HostFrame actual = expected;
        TraceCursor expected_cursor{}, actual_cursor{};
        for (int32_t line = 0; line < 40; ++line) {
            ScopeSettings settings{};
            settings.no_join = line % 5 == 0;
            settings.invert = line % 3 == 0;
            int16_t cb = 0, cr = 0;
            for (int32_t s = 0; s < 200; ++s) {
                // Steps of every size, and now and then a value far outside the nominal range.
                if (random() % 20 == 0) {
                    cb = static_cast<int16_t>(random());
                    cr = static_cast<int16_t>(random());
                } else {
                    // The cast to a signed type comes before the subtraction, so the step runs
                    // from -200 to 200. The outer cast brings a sum beyond 16 bits back into
                    // range.
                    cb = static_cast<int16_t>(cb + static_cast<int32_t>(random() % 401) - 200);
                    cr = static_cast<int16_t>(cr + static_cast<int32_t>(random() % 401) - 200);
                }
                reference_plot_vector_sample(expected.view(), geometry, cb, cr, s == 0, settings, expected_cursor);
                plot_vector_sample(actual.view(), geometry, cb, cr, s == 0, settings, actual_cursor);
            }
            // Checking after each line stops the test near the first divergence, before later
            // lines can paint over it.
            ASSERT_EQ(actual_cursor.vector_col, expected_cursor.vector_col);
            ASSERT_EQ(actual_cursor.vector_row, expected_cursor.vector_row);
        }
        EXPECT_TRUE(same_storage(expected, actual));
    }
}

TEST(TraceVectorLineOracle, RandomLinesMatchThePlainPlotSampleBySample) {
    std::mt19937 random(45);
    const struct { int32_t width, height; } sizes[] = {{720, 576}, {105, 105}, {64, 33}, {1, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        const VectorGeometry geometry = compute_vector_geometry(size.width, size.height);
        HostFrame frame(size.width, size.height, size.width + 2, size.height + 1);
        for (int32_t y = 0; y < size.height; ++y) {
            int16_t cb = 0, cr = 0;
            for (int32_t x = 0; x < size.width; ++x) {
                // Each row is a walk with occasional jumps, so horizontal lines mostly take short
                // steps while vertical ones cross unrelated walks.
                cb = random() % 16 == 0 ? static_cast<int16_t>(random())
                                        : static_cast<int16_t>(cb + static_cast<int32_t>(random() % 301) - 150);
                cr = random() % 16 == 0 ? static_cast<int16_t>(random())
                                        : static_cast<int16_t>(cr + static_cast<int32_t>(random() % 301) - 150);
                frame.at(x, y) = YcPixel{0, cb, cr};
            }
        }
        HostFrame expected(size.width, size.height, size.width + 2, size.height + 1, YcPixel{-9, 9, -9});
        HostFrame actual = expected;
        TraceCursor expected_cursor{}, actual_cursor{};
        for (int32_t n = 0; n < 24; ++n) {
            ScopeSettings settings{};
            // The three settings repeat together every 12 rounds, so 24 rounds run each
            // combination of joining, inversion and direction.
            settings.no_join = n % 2 == 0;
            settings.invert = n % 3 == 0;
            const bool vertical = n % 4 < 2;
            const int32_t line =
                static_cast<int32_t>(random() % static_cast<uint32_t>(vertical ? size.width : size.height));
            const YcPixel* first = vertical ? &frame.at(line, 0) : &frame.at(0, line);
            // Moving one row down means advancing by the stride, which is two more than the width
            // here, not by the width.
            const intptr_t step = vertical ? frame.stride() : 1;
            const int32_t count = vertical ? size.height : size.width;
            for (int32_t s = 0; s < count; ++s) {
                reference_plot_vector_sample(expected.view(), geometry, first[s * step].cb, first[s * step].cr, s == 0,
                                             settings, expected_cursor);
            }
            // The reference leaves the last joined sample without its pen, so it is painted here;
            // trace_vector_line has to do the same within its one call. Without joins this
            // repaints the same pixel.
            expected.view().at(expected_cursor.vector_col, expected_cursor.vector_row) =
                PEN_TABLE[settings.invert ? PEN_BLACK : PEN_WHITE];
            trace_vector_line(actual.view(), geometry, first, step, count, settings, actual_cursor);
            ASSERT_EQ(actual_cursor.vector_col, expected_cursor.vector_col);
            ASSERT_EQ(actual_cursor.vector_row, expected_cursor.vector_row);
        }
        EXPECT_TRUE(same_storage(expected, actual));
    }
}

// The plane the driver traces into, resolved once after many lines, against
// plotting every sample of those lines on the canvas.
TEST(TraceVectorLineOracle, PlaneTracesMatchThePlainPlot) {
    std::mt19937 random(46);
    const struct { int32_t width, height; } sizes[] = {{200, 120}, {1100, 700}, {7, 5}};
    for (const auto& size : sizes) {
        const VectorGeometry geometry = compute_vector_geometry(size.width, size.height);
        HostFrame frame(size.width, size.height, size.width + 2, size.height + 1);
        for (int32_t y = 0; y < size.height; ++y) {
            // Such a row has y of at least 1, so there is always a row above to copy.
            if (y % 4 == 1 || y % 4 == 3) {
                // The line before again, now and then another sample: joins that the
                // next line repeats, and some that it does not.
                for (int32_t x = 0; x < size.width; ++x) {
                    // The subtraction is unsigned and may wrap, but the cast keeps the low 16
                    // bits, so a remainder of 0 still gives -2200. Values run from -2200 to 2199.
                    frame.at(x, y) = random() % 40 == 0 ? YcPixel{0, static_cast<int16_t>(random() % 4400 - 2200),
                                                                  static_cast<int16_t>(random() % 4400 - 2200)}
                                                        : frame.at(x, y - 1);
                }
                continue;
            }
            if (y % 4 == 2) {
                // Two or three colours taking turns, for stretches of every length, as a
                // checkerboard or fine stripes give: the joins that repeat the pair before.
                YcPixel colours[3];
                for (YcPixel& colour : colours)
                    colour = YcPixel{0, static_cast<int16_t>(random() % 2400 - 1200),
                                     static_cast<int16_t>(random() % 2400 - 1200)};
                int32_t turn = 0;
                for (int32_t x = 0; x < size.width; ++x) {
                    const uint32_t roll = random() % 16;
                    // Twelve rolls in 16 alternate colours 0 and 1, two repeat the current colour
                    // and two pick colour 2. After colour 2 an alternation gives 1 - 2 % 2 = 1.
                    turn = roll < 12 ? 1 - turn % 2 : (roll < 14 ? turn : 2);
                    frame.at(x, y) = colours[turn];
                }
                continue;
            }
            int16_t cb = 0, cr = 0;
            for (int32_t x = 0; x < size.width; ++x) {
                // Runs of nearby colours with jumps, and now and then any 16-bit value.
                cb = random() % 16 == 0 ? static_cast<int16_t>(random())
                                        : static_cast<int16_t>(cb + static_cast<int32_t>(random() % 301) - 150);
                // Unlike Cb, a jump in Cr stays within -2200 to 2199.
                cr = random() % 16 == 0 ? static_cast<int16_t>(random() % 4400 - 2200)
                                        : static_cast<int16_t>(cr + static_cast<int32_t>(random() % 301) - 150);
                frame.at(x, y) = YcPixel{0, cb, cr};
            }
        }
        for (int32_t n = 0; n < 8; ++n) {
            ScopeSettings settings{};
            // The eight rounds cover each combination of joining, inversion and direction exactly
            // once.
            settings.no_join = n % 2 == 0;
            settings.invert = n % 4 < 2;
            settings.check_vertical = n < 4 ? 1 : 0;
            const int32_t lines = settings.vertical() ? size.width : size.height;
            const int32_t first = static_cast<int32_t>(random() % static_cast<uint32_t>(lines));
            // The count is cut to the lines that remain: with 120 lines and first at 110 it is at
            // most 10. It is never below 1, because first is less than lines.
            const int32_t count = std::min(lines - first, 1 + static_cast<int32_t>(random() % 40));
            SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << " no_join " << settings.no_join
                                              << " invert " << settings.invert << " vertical " << settings.vertical()
                                              << " lines " << first << "+" << count);
            HostFrame expected(size.width, size.height, size.width + 2, size.height + 1, YcPixel{-9, 9, -9});
            HostFrame actual = expected;
            TraceCursor expected_cursor{};
            const intptr_t step = settings.vertical() ? frame.stride() : 1;
            const int32_t samples = settings.vertical() ? size.height : size.width;
            for (int32_t line = first; line < first + count; ++line) {
                const YcPixel* pixel = settings.vertical() ? &frame.at(line, 0) : &frame.at(0, line);
                for (int32_t s = 0; s < samples; ++s) {
                    reference_plot_vector_sample(expected.view(), geometry, pixel[s * step].cb, pixel[s * step].cr,
                                                 s == 0, settings, expected_cursor);
                }
                // This runs once per line, since the next line starts without a join and would
                // leave this last sample in the join colour.
                expected.view().at(expected_cursor.vector_col, expected_cursor.vector_row) =
                    PEN_TABLE[settings.invert ? PEN_BLACK : PEN_WHITE];
            }
            PluginInstance instance;
            // The instance is opened before the scratch built on it reserves room for this canvas
            // size.
            instance.open();
            TraceScratch scratch(instance);
            ASSERT_TRUE(scratch.reserve(size.width, size.height));
            const VectorPlanes planes = vector_planes(scratch, size.width, size.height, settings);
            // Tracing fills the planes for all the lines, and the canvas is handed over only in
            // the resolve that follows, so the resolve must come last.
            trace_vector_lines(planes, geometry, frame.view(), first, count, settings, scratch);
            resolve_vector_planes(planes, actual.view());
            EXPECT_EQ(scratch.cursor.vector_col, expected_cursor.vector_col);
            EXPECT_EQ(scratch.cursor.vector_row, expected_cursor.vector_row);
            EXPECT_TRUE(same_storage(expected, actual));
            // Each plane holds one byte per canvas pixel. Marks left behind here would show up in
            // the next picture traced into the same scratch.
            for (const uint8_t* bytes : {scratch.plane(), scratch.second_plane()}) {
                EXPECT_TRUE(
                    std::all_of(bytes, bytes + size.width * size.height, [](uint8_t byte) { return byte == 0; }))
                    << "the resolve leaves the planes clear";
            }
        }
    }
}

}  // namespace
