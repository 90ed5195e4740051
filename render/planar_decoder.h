#pragma once
// Turns the planes of one Y4M frame into a host frame: chroma upsampled to
// one sample per pixel, codes mapped onto the host's levels (yc_encoding.h).
// The mapping is tabulated once per stream, so a pixel costs a few lookups.

#include <cstdint>
#include <vector>

#include "emuhost/host_frame.h"
#include "render/chroma_taps.h"
#include "render/y4m_format.h"
#include "render/yc_encoding.h"

using namespace vistrace;

class PlanarDecoder {
public:
    // `encoding.bit_depth` is taken from the format.
    PlanarDecoder(const Y4mFormat& format, YcEncoding encoding);
    // `planes` holds format.frame_bytes() bytes; `frame` has the format's size.
    void decode(const uint8_t* planes, HostFrame& frame);

private:
    template <typename Sample>
    void decode_samples(const Sample* planes, HostFrame& frame);

    Y4mFormat format_;
    MatrixConversion matrix_;
    std::vector<ChromaTap> columns_;
    std::vector<ChromaTap> cb_rows_;
    std::vector<ChromaTap> cr_rows_;
    // Host levels by luma code and by chroma blend (the weighted sum of the
    // taps), unrounded for the matrix and rounded for the plain path.
    std::vector<double> luma_levels_, chroma_levels_;
    std::vector<int16_t> luma_components_, chroma_components_;
    std::vector<int32_t> cb_row_, cr_row_;  // one chroma row blended vertically
};
