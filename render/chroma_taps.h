#pragma once
// Upsampling of subsampled chroma to one sample per pixel: every pixel blends
// the two nearest chroma samples along each axis, weighted by distance, with
// the samples placed where the stream's siting puts them.

#include <cstdint>
#include <vector>

// Where chroma samples sit along one axis, relative to the luma samples.
enum class AxisSiting {
    Centred,       // midway between the luma samples they cover
    Cosited,       // on the first luma sample they cover
    OneLineLower,  // on the second luma sample they cover (Cb of 420paldv)
};

// The two chroma samples one pixel blends and their weights; the weights add
// up to tap_scale(shift).
struct ChromaTap {
    int32_t first, second;
    int32_t first_weight, second_weight;
};

inline constexpr int32_t tap_scale(int32_t shift) { return 2 << shift; }

// Taps for `pixels` positions along an axis subsampled by 2^shift with
// `samples` chroma samples; samples beyond the plane's edge repeat the edge.
std::vector<ChromaTap> chroma_taps(int32_t pixels, int32_t samples, int32_t shift, AxisSiting siting);
