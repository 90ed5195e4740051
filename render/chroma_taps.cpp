#include "render/chroma_taps.h"

#include <algorithm>

std::vector<ChromaTap> chroma_taps(int32_t pixels, int32_t samples, int32_t shift, AxisSiting siting) {
    const int32_t scale = tap_scale(shift);  // positions are counted in 1 / scale of a chroma sample
    const int32_t subsampling = 1 << shift;
    int32_t phase = 0;
    if (siting == AxisSiting::Centred) phase = 1 - subsampling;
    if (siting == AxisSiting::OneLineLower) phase = -2;
    std::vector<ChromaTap> taps(static_cast<size_t>(pixels));
    for (int32_t i = 0; i < pixels; ++i) {
        const int32_t position = 2 * i + phase;
        // Floor division: positions before the first sample have a negative index.
        const int32_t index = position >= 0 ? position / scale : -((-position + scale - 1) / scale);
        const int32_t fraction = position - index * scale;
        taps[static_cast<size_t>(i)] = ChromaTap{std::clamp(index, 0, samples - 1),
                                                 std::clamp(index + 1, 0, samples - 1), scale - fraction, fraction};
    }
    return taps;
}
