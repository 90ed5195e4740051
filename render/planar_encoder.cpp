#include "render/planar_encoder.h"

#include <algorithm>

namespace {

uint32_t to_code(double level, const LevelLine& line, double max_code) {
    return static_cast<uint32_t>(std::clamp(level / line.gain + line.offset, 0.0, max_code) + 0.5);
}

template <int32_t BYTES>
void store(uint8_t* plane, size_t index, uint32_t code) {
    if constexpr (BYTES == 1) {
        plane[index] = static_cast<uint8_t>(code);
    } else {
        plane[2 * index] = static_cast<uint8_t>(code);
        plane[2 * index + 1] = static_cast<uint8_t>(code >> 8);
    }
}

}  // namespace

PlanarEncoder::PlanarEncoder(YcEncoding encoding, int32_t bit_depth)
    : bit_depth_(bit_depth), luma_{}, chroma_{}, matrix_(ColourMatrix::Bt601, encoding.matrix),
      max_code_(static_cast<double>((int64_t{1} << bit_depth) - 1)) {
    encoding.bit_depth = bit_depth;
    luma_ = luma_line(encoding);
    chroma_ = chroma_line(encoding);
}

size_t PlanarEncoder::frame_bytes(int32_t width, int32_t height) const {
    return 3 * static_cast<size_t>(width) * static_cast<size_t>(height) * (bit_depth_ > 8 ? 2 : 1);
}

void PlanarEncoder::encode(const HostFrame& frame, uint8_t* planes) const {
    if (bit_depth_ > 8) {
        encode_samples<2>(frame, planes);
    } else {
        encode_samples<1>(frame, planes);
    }
}

template <int32_t BYTES>
void PlanarEncoder::encode_samples(const HostFrame& frame, uint8_t* planes) const {
    const size_t plane_size = static_cast<size_t>(frame.width()) * static_cast<size_t>(frame.height());
    uint8_t* y_plane = planes;
    uint8_t* cb_plane = planes + plane_size * BYTES;
    uint8_t* cr_plane = cb_plane + plane_size * BYTES;
    size_t i = 0;
    for (int32_t y = 0; y < frame.height(); ++y) {
        const YcPixel* row = &frame.at(0, y);
        for (int32_t x = 0; x < frame.width(); ++x, ++i) {
            HostLevels levels{static_cast<double>(row[x].y), static_cast<double>(row[x].cb),
                              static_cast<double>(row[x].cr)};
            if (!matrix_.identity()) levels = matrix_.apply(levels);
            store<BYTES>(y_plane, i, to_code(levels.y, luma_, max_code_));
            store<BYTES>(cb_plane, i, to_code(levels.cb, chroma_, max_code_));
            store<BYTES>(cr_plane, i, to_code(levels.cr, chroma_, max_code_));
        }
    }
}
