#include "canvas/plane_line.h"

#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "canvas/line_walk.h"

namespace vistrace {

namespace {

// Lines shorter than this along their major axis walk pixel by pixel: they
// have too few runs to pay for working out their lengths.
constexpr int32_t RUN_MIN_MAJOR = 8;

// Width bytes of ink at at, in one store (two for 16 without SSE2).
template <int32_t Width>
inline void store_ink(uint8_t* at, uint64_t pattern) {
    if constexpr (Width == 16) {
#if defined(__SSE2__)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_set1_epi8(static_cast<char>(pattern)));
#else
        std::memcpy(at, &pattern, 8);
        std::memcpy(at + 8, &pattern, 8);
#endif
    } else {
        std::memcpy(at, &pattern, Width);
    }
}

inline uint64_t ink_pattern(uint8_t ink) { return uint64_t{ink} * 0x0101010101010101u; }

// n >= 1 bytes of ink from low, by two stores of the widest size that fits
// (overlapping where n is not that size), or 16 at a time.
inline void fill_bytes(uint8_t* low, int32_t n, uint8_t ink) {
    const uint64_t pattern = ink_pattern(ink);
    if (n >= 16) {
        for (int32_t i = 0; i < n - 16; i += 16) store_ink<16>(low + i, pattern);
        store_ink<16>(low + n - 16, pattern);
    } else if (n >= 8) {
        store_ink<8>(low, pattern);
        store_ink<8>(low + n - 8, pattern);
    } else if (n >= 4) {
        store_ink<4>(low, pattern);
        store_ink<4>(low + n - 4, pattern);
    } else if (n >= 2) {
        store_ink<2>(low, pattern);
        store_ink<2>(low + n - 2, pattern);
    } else {
        *low = ink;
    }
}

// count >= 1 bytes of ink from at, step bytes apart.
inline void store_steps(uint8_t* at, int32_t count, intptr_t step, uint8_t ink) {
    for (int32_t i = 0; i < count; ++i, at += step) *at = ink;
}

// How a line of major > minor > 0 steps splits into runs, one per minor
// position. Pixel k sits at minor position floor((2 minor k + major) /
// (2 major)), the walk's rounding; so the first run has ceil(major / (2
// minor)) pixels, the last floor(major / (2 minor)) + 1, and each run between
// them major / minor or one more: one more when err, the run's start past
// its exact place (in units of 1 / (2 minor) pixel) less twice the remainder
// of major / minor, is negative.
struct LineRuns {
    int32_t run;          // major / minor: pixels of a middle run, or one more
    int32_t first;        // pixels of the first run
    int32_t last;         // pixels of the last run
    int32_t middle;       // runs between the first and the last: minor - 1
    int32_t err;          // of the second run
    int32_t twice_rem;    // 2 (major mod minor)
    int32_t twice_minor;  // 2 minor
};

inline LineRuns line_runs(int32_t major, int32_t minor) {
    LineRuns runs{};
    runs.run = major / minor;
    const int32_t rem = major - runs.run * minor;
    const int32_t half = runs.run / 2;  // floor(major / (2 minor))
    const bool even = runs.run % 2 == 0 && rem == 0;
    runs.first = half + (even ? 0 : 1);
    runs.last = half + 1;
    runs.middle = minor - 1;
    runs.twice_rem = 2 * rem;
    runs.twice_minor = 2 * minor;
    runs.err = runs.first * runs.twice_minor - major - runs.twice_rem;
    return runs;
}

// A run along a plane column: its pixels a row apart.
struct ColumnRun {
    intptr_t step;   // bytes from one pixel of the run to the next
    int32_t length;  // pixels of a middle run that every middle run has

    void middle(uint8_t* at, uint8_t ink) const { store_steps(at, length, step, ink); }
    void partial(uint8_t* at, int32_t count, uint8_t ink) const { store_steps(at, count, step, ink); }
};

// A run along a plane row: adjacent bytes, its length pixels from at to the
// right (step 1) or to the left (step -1). Width is the widest store that a
// middle run's length holds; 32 and more go 16 at a time.
template <int32_t Width>
struct RowRun {
    intptr_t step;
    int32_t length;
    uint64_t pattern;
    intptr_t to_low = step > 0 ? 0 : -(length - 1);  // from a middle run's first pixel to its lowest byte

    void middle(uint8_t* at, uint8_t) const {
        uint8_t* const low = at + to_low;
        if constexpr (Width == 32) {
            for (int32_t i = 0; i < length - 16; i += 16) store_ink<16>(low + i, pattern);
            store_ink<16>(low + length - 16, pattern);
        } else {
            store_ink<Width>(low, pattern);
            store_ink<Width>(low + length - Width, pattern);
        }
    }
    void partial(uint8_t* at, int32_t count, uint8_t ink) const {
        fill_bytes(step > 0 ? at : at - (count - 1), count, ink);
    }
};

// The runs of a line from its first pixel at: each middle run's common
// pixels through the Run, then its one more pixel where it has it. Without
// it the same store goes to the next run's first pixel, which that run paints
// anyway, so no branch waits on the error. By value: a byte store may
// alias anything but a local, so the loop would read them again after
// every store.
template <typename Run>
void paint_runs(uint8_t* at, const Run run, const LineRuns runs, intptr_t minor_step, uint8_t ink) {
    const intptr_t major_step = run.step;
    run.partial(at, runs.first, ink);
    at += runs.first * major_step + minor_step;
    const intptr_t run_step = runs.run * major_step;
    const intptr_t longer_step = major_step + minor_step;
    int32_t err = runs.err;
    for (int32_t r = runs.middle; r > 0; --r) {
        run.middle(at, ink);
        // All ones where the run is one longer: masks, as compilers turn a
        // choice into a branch.
        const int32_t longer = err >> 31;
        uint8_t* const extra = at + run_step + (minor_step & ~intptr_t{longer});
        *extra = ink;
        at = extra + (longer_step & longer);
        err += (runs.twice_minor & longer) - runs.twice_rem;
    }
    run.partial(at, runs.last, ink);
}

template <int32_t Width>
void paint_row_runs(uint8_t* at, intptr_t step_x, const LineRuns& runs, intptr_t minor_step, uint8_t ink) {
    paint_runs(at, RowRun<Width>{step_x, runs.run, ink_pattern(ink)}, runs, minor_step, ink);
}

}  // namespace

void paint_plane_line(uint8_t* from, intptr_t stride, int32_t dx, int32_t dy, uint8_t ink) {
    const int32_t ax = std::abs(dx);
    const int32_t ay = std::abs(dy);
    if (ay == 0) {
        if (ax != 0) fill_bytes(dx < 0 ? from - ax : from, ax + 1, ink);
        return;
    }
    const intptr_t step_y = dy > 0 ? stride : -stride;
    if (ax == 0) {
        store_steps(from, ay + 1, step_y, ink);
        return;
    }
    const intptr_t step_x = dx > 0 ? 1 : -1;
    if (ax == ay) {
        store_steps(from, ay + 1, step_y + step_x, ink);
        return;
    }
    // Strictly less: a diagonal steps along y (it went above).
    const bool x_major = ay < ax;
    const int32_t major = x_major ? ax : ay;
    const int32_t minor = x_major ? ay : ax;
    if (major < RUN_MIN_MAJOR) {
        walk_line_pointer(from, stride, 0, 0, dx, dy, ink);
        return;
    }
    const intptr_t major_step = x_major ? step_x : step_y;
    const intptr_t minor_step = x_major ? step_y : step_x;
    if (2 * minor > major) {
        // Closer to the diagonal than to the axis: runs of diagonal steps,
        // split by the major - minor steps along the major axis alone. Seen
        // from the last pixel back, those steps round as the minor ones do
        // seen from the first, so the runs start there.
        const intptr_t diagonal_step = major_step + minor_step;
        const LineRuns runs = line_runs(major, major - minor);
        paint_runs(from + dx + dy * stride, ColumnRun{-diagonal_step, runs.run}, runs, minor_step, ink);
        return;
    }
    const LineRuns runs = line_runs(major, minor);
    if (!x_major) {
        paint_runs(from, ColumnRun{step_y, runs.run}, runs, step_x, ink);
    } else if (runs.run >= 32) {
        paint_row_runs<32>(from, step_x, runs, step_y, ink);
    } else if (runs.run >= 16) {
        paint_row_runs<16>(from, step_x, runs, step_y, ink);
    } else if (runs.run >= 8) {
        paint_row_runs<8>(from, step_x, runs, step_y, ink);
    } else if (runs.run >= 4) {
        paint_row_runs<4>(from, step_x, runs, step_y, ink);
    } else if (runs.run >= 2) {
        paint_row_runs<2>(from, step_x, runs, step_y, ink);
    } else {
        paint_row_runs<1>(from, step_x, runs, step_y, ink);
    }
}

}  // namespace vistrace
