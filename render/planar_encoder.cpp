/*
 * Writes a host frame as three full-size planes, Y, Cb and Cr, at one byte a sample up to 8 bits
 * and two above. When the matrix changes nothing, each component is looked up in a table of codes
 * made by the constructor; otherwise each pixel goes through the matrix and is turned into codes
 * on the spot.
 */
#include "render/planar_encoder.h"

#include <algorithm>

namespace {

constexpr int32_t COMPONENTS = 65536;
// Shifts a signed 16-bit component to a table index: -32768 becomes 0 and 32767 becomes 65535.
constexpr int32_t COMPONENT_OFFSET = 32768;

uint32_t to_code(double level, const LevelLine& line, double max_code) {
    // Clamping comes before the rounding half is added: at 8 bits anything above 255 becomes 255.5
    // and is cut to 255, and a negative value ends as 0.
    return static_cast<uint32_t>(std::clamp(level / line.gain + line.offset, 0.0, max_code) + 0.5);
}

template <int32_t BYTES>
void store(uint8_t* plane, size_t index, uint32_t code) {
    if constexpr (BYTES == 1) {
        plane[index] = static_cast<uint8_t>(code);
    } else {
        // Low byte first, and `index` counts samples: code 1023 is stored as 255, 3.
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
    // With a matrix the tables stay empty, so encode_samples() checks the same condition before it
    // uses them.
    if (!matrix_.identity()) return;
    for (int32_t component = 0; component < COMPONENTS; ++component) {
        const double level = component - COMPONENT_OFFSET;
        luma_codes_.push_back(static_cast<uint16_t>(to_code(level, luma_, max_code_)));
        chroma_codes_.push_back(static_cast<uint16_t>(to_code(level, chroma_, max_code_)));
    }
}

size_t PlanarEncoder::frame_bytes(int32_t width, int32_t height) const {
    // A 4x2 frame at 10 bits takes 3 * 8 * 2 = 48 bytes, which `planes` must have room for in
    // encode().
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
    // Runs on across the rows, so the planes have no padding between lines.
    size_t i = 0;
    for (int32_t y = 0; y < frame.height(); ++y) {
        const YcPixel* row = &frame.at(0, y);
        for (int32_t x = 0; x < frame.width(); ++x, ++i) {
            const YcPixel& p = row[x];
            if (matrix_.identity()) {
                store<BYTES>(y_plane, i, luma_codes_[static_cast<size_t>(p.y + COMPONENT_OFFSET)]);
                store<BYTES>(cb_plane, i, chroma_codes_[static_cast<size_t>(p.cb + COMPONENT_OFFSET)]);
                store<BYTES>(cr_plane, i, chroma_codes_[static_cast<size_t>(p.cr + COMPONENT_OFFSET)]);
                continue;
            }
            const HostLevels levels = matrix_.apply(HostLevels{static_cast<double>(p.y), static_cast<double>(p.cb),
                                                               static_cast<double>(p.cr)});
            store<BYTES>(y_plane, i, to_code(levels.y, luma_, max_code_));
            store<BYTES>(cb_plane, i, to_code(levels.cb, chroma_, max_code_));
            store<BYTES>(cr_plane, i, to_code(levels.cr, chroma_, max_code_));
        }
    }
}
