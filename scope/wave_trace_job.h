#pragma once
// One call's waveform traces of one frame as the kernels read them, and the
// kernel for a job.

#include <array>
#include <cstdint>
#include <cstring>

#include "canvas/pen_plane.h"
#include "canvas/yc_image.h"

namespace vistrace {

// Where a sample's components lie: 16-bit YC words, the same with the low
// four bits dropped (8-bit rounding; the words are masked before they are
// read as signed, so negatives move down), or 8-bit RGB.
enum class SampleKind { Yc, YcRounded, Rgb };

struct WaveTraceJob {
    const uint8_t* source;     // sample 0 of the first measured line
    intptr_t line_step;        // bytes from one measured line to the next
    intptr_t sample_step;      // bytes from one sample to the next along a line
    int32_t line_count;
    int32_t samples;           // along every line, at least 1
    int32_t shown;             // channels traced, 1 to 3, in painting order
    std::array<int32_t, 3> component;       // byte offset of each shown channel's component in a pixel
    std::array<const int32_t*, 3> position;  // position by component: the level table shifted by the channel offset
    std::array<uint8_t, 3> pen;             // plane index of each shown channel
    uint16_t sample_mask;
    PenPlane plane;
    intptr_t plane_sample_step;  // plane bytes from one sample to the next; joins need a level step of 1
    intptr_t plane_level_step;   // plane bytes from one level position to the next
    int32_t block;               // samples traced across all lines before the next ones
};

// The component at byte offset of a pixel, masked as the kind says.
template <SampleKind Kind>
int32_t component_of(const uint8_t* pixel, int32_t offset, uint16_t mask) {
    if constexpr (Kind == SampleKind::Rgb) {
        return pixel[offset];
    } else {
        int16_t word;
        std::memcpy(&word, pixel + offset, sizeof word);
        if constexpr (Kind == SampleKind::YcRounded) word = static_cast<int16_t>(static_cast<uint16_t>(word) & mask);
        return word;
    }
}

// Bytes of one source pixel of a kind.
template <SampleKind Kind>
constexpr intptr_t PIXEL_BYTES = Kind == SampleKind::Rgb ? intptr_t{sizeof(RgbPixel)} : intptr_t{sizeof(YcPixel)};

// Byte offset of channel c's component in a pixel: R, G, B are the bytes 2,
// 1, 0 of an RgbPixel; Y, Cb, Cr the words 0, 1, 2 of a YcPixel.
template <SampleKind Kind>
constexpr int32_t component_offset(int32_t c) {
    return Kind == SampleKind::Rgb ? 2 - c : 2 * c;
}

// Paints a job into its plane: lone points, or joined samples.
using WaveKernel = void (*)(const WaveTraceJob&);
WaveKernel wave_kernel(SampleKind kind, bool joined, int32_t shown);

}  // namespace vistrace
