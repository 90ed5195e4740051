#include "render/planar_decoder.h"


namespace {

AxisSiting horizontal_siting(ChromaSiting siting) {
    return siting == ChromaSiting::Centred ? AxisSiting::Centred : AxisSiting::Cosited;
}

AxisSiting vertical_siting(ChromaSiting siting, bool cb) {
    if (siting == ChromaSiting::PalDv) return cb ? AxisSiting::OneLineLower : AxisSiting::Cosited;
    if (siting == ChromaSiting::Cosited) return AxisSiting::Cosited;
    return AxisSiting::Centred;
}

// High-bit-depth samples are little-endian 16-bit words, possibly unaligned.
template <typename Sample>
int32_t sample_at(const Sample* plane, size_t index) {
    if constexpr (sizeof(Sample) == 1) {
        return plane[index];
    } else {
        const auto* bytes = reinterpret_cast<const uint8_t*>(plane) + 2 * index;
        return bytes[0] | (bytes[1] << 8);
    }
}

// One chroma row, blended vertically between its two source rows.
template <typename Sample>
void blend_rows(const Sample* plane, int32_t width, const ChromaTap& tap, std::vector<int32_t>& row) {
    const size_t first = static_cast<size_t>(tap.first) * static_cast<size_t>(width);
    const size_t second = static_cast<size_t>(tap.second) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
        row[static_cast<size_t>(x)] = tap.first_weight * sample_at(plane, first + static_cast<size_t>(x)) +
                                      tap.second_weight * sample_at(plane, second + static_cast<size_t>(x));
    }
}

}  // namespace

PlanarDecoder::PlanarDecoder(const Y4mFormat& format, YcEncoding encoding)
    : format_(format), luma_{}, chroma_{}, matrix_(encoding.matrix, ColourMatrix::Bt601) {
    encoding.bit_depth = format.bit_depth;
    luma_ = luma_line(encoding);
    chroma_ = chroma_line(encoding);
    if (!format.mono) {
        columns_ = chroma_taps(format.width, format.chroma_width(), format.chroma_shift_x,
                               horizontal_siting(format.siting));
        cb_rows_ = chroma_taps(format.height, format.chroma_height(), format.chroma_shift_y,
                               vertical_siting(format.siting, true));
        cr_rows_ = chroma_taps(format.height, format.chroma_height(), format.chroma_shift_y,
                               vertical_siting(format.siting, false));
    }
    chroma_scale_ = static_cast<double>(tap_scale(format.chroma_shift_x) * tap_scale(format.chroma_shift_y));
}

void PlanarDecoder::decode(const uint8_t* planes, HostFrame& frame) const {
    if (format_.bit_depth > 8) {
        decode_samples(reinterpret_cast<const uint16_t*>(planes), frame);
    } else {
        decode_samples(planes, frame);
    }
}

template <typename Sample>
void PlanarDecoder::decode_samples(const Sample* planes, HostFrame& frame) const {
    const int32_t width = format_.width;
    const size_t luma_size = static_cast<size_t>(width) * static_cast<size_t>(format_.height);
    const size_t chroma_size = static_cast<size_t>(format_.chroma_width()) * static_cast<size_t>(format_.chroma_height());
    const Sample* cb_plane = planes + luma_size;
    const Sample* cr_plane = cb_plane + chroma_size;
    std::vector<int32_t> cb_row(static_cast<size_t>(format_.chroma_width()));
    std::vector<int32_t> cr_row(cb_row.size());
    // Chroma numerators carry the weights; this takes them back to the code scale.
    const double chroma_gain = chroma_.gain / chroma_scale_;
    const double chroma_offset = chroma_.offset * chroma_scale_;

    for (int32_t y = 0; y < format_.height; ++y) {
        YcPixel* out = &frame.at(0, y);
        const size_t row_start = static_cast<size_t>(y) * static_cast<size_t>(width);
        if (format_.mono) {
            for (int32_t x = 0; x < width; ++x) {
                const double level = (sample_at(planes, row_start + static_cast<size_t>(x)) - luma_.offset) * luma_.gain;
                out[x] = YcPixel{round_to_component(level), 0, 0};
            }
            continue;
        }
        blend_rows(cb_plane, format_.chroma_width(), cb_rows_[static_cast<size_t>(y)], cb_row);
        blend_rows(cr_plane, format_.chroma_width(), cr_rows_[static_cast<size_t>(y)], cr_row);
        for (int32_t x = 0; x < width; ++x) {
            const ChromaTap& tap = columns_[static_cast<size_t>(x)];
            const auto first = static_cast<size_t>(tap.first);
            const auto second = static_cast<size_t>(tap.second);
            const int32_t cb = tap.first_weight * cb_row[first] + tap.second_weight * cb_row[second];
            const int32_t cr = tap.first_weight * cr_row[first] + tap.second_weight * cr_row[second];
            HostLevels levels{(sample_at(planes, row_start + static_cast<size_t>(x)) - luma_.offset) * luma_.gain,
                              (cb - chroma_offset) * chroma_gain, (cr - chroma_offset) * chroma_gain};
            if (!matrix_.identity()) levels = matrix_.apply(levels);
            out[x] = YcPixel{round_to_component(levels.y), round_to_component(levels.cb),
                             round_to_component(levels.cr)};
        }
    }
}
