#pragma once
// Turns the planes of one Y4M frame into a host frame: chroma upsampled to
// one sample per pixel, codes mapped onto the host's levels (yc_encoding.h).

#include <cstdint>
#include <vector>

#include "emuhost/host_frame.h"
#include "render/chroma_taps.h"
#include "render/y4m_format.h"
#include "render/yc_encoding.h"

class PlanarDecoder {
public:
    // `encoding.bit_depth` is taken from the format.
    PlanarDecoder(const Y4mFormat& format, YcEncoding encoding);
    // `planes` holds format.frame_bytes() bytes; `frame` has the format's size.
    void decode(const uint8_t* planes, HostFrame& frame) const;

private:
    template <typename Sample>
    void decode_samples(const Sample* planes, HostFrame& frame) const;

    Y4mFormat format_;
    LevelLine luma_;
    LevelLine chroma_;
    MatrixConversion matrix_;
    std::vector<ChromaTap> columns_;
    std::vector<ChromaTap> cb_rows_;
    std::vector<ChromaTap> cr_rows_;
    double chroma_scale_;  // the sum of one pixel's chroma weights
};
