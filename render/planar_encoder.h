#pragma once
// Turns a host frame back into the planes of a 4:4:4 Y4M frame, with the
// inverse of the mapping its input came through (yc_encoding.h), so that a
// picture that passes the plug-in untouched comes out as it went in, to the
// output's precision. Without a matrix the mapping is a table lookup.

#include <cstdint>
#include <vector>

#include "emuhost/host_frame.h"
#include "render/yc_encoding.h"

using namespace vistrace;

class PlanarEncoder {
public:
    // `encoding` is that of the input; `bit_depth` that of the output (8 or 16).
    PlanarEncoder(YcEncoding encoding, int32_t bit_depth);
    int32_t bit_depth() const { return bit_depth_; }
    // Bytes of one frame of width x height.
    size_t frame_bytes(int32_t width, int32_t height) const;
    // Writes the Y, Cb and Cr planes, frame_bytes() in all, from `planes` on;
    // 16-bit samples as little-endian words.
    void encode(const HostFrame& frame, uint8_t* planes) const;

private:
    template <int32_t BYTES>
    void encode_samples(const HostFrame& frame, uint8_t* planes) const;

    int32_t bit_depth_;
    LevelLine luma_;
    LevelLine chroma_;
    MatrixConversion matrix_;
    double max_code_;
    // Codes by host component (index component + 32768), for the plain path.
    std::vector<uint16_t> luma_codes_, chroma_codes_;
};
