/*
 * Decodes a frame line by line: the two chroma rows around a line are blended first, then the two
 * columns around each pixel. The weighted sums stay whole numbers and index tables that the
 * constructor filled, so the division by the weights is already done. If the colour matrix changes
 * nothing, the rounded tables give the pixel directly; otherwise unrounded levels go through the
 * matrix and are rounded at the end. The row buffers are members that decode() overwrites, so one
 * decoder serves one thread at a time.
 */
#include "render/planar_decoder.h"

namespace {

// Only centred siting lies between the pixels horizontally; PAL DV counts as cosited here.
AxisSiting horizontal_siting(ChromaSiting siting) {
    return siting == ChromaSiting::Centred ? AxisSiting::Centred : AxisSiting::Cosited;
}

// In PAL DV the two chroma planes sit on different lines, which is why Cb and Cr have row taps of
// their own. Sitings other than PalDv and Cosited are centred vertically.
AxisSiting vertical_siting(ChromaSiting siting, bool cb) {
    if (siting == ChromaSiting::PalDv) return cb ? AxisSiting::OneLineLower : AxisSiting::Cosited;
    if (siting == ChromaSiting::Cosited) return AxisSiting::Cosited;
    return AxisSiting::Centred;
}

// Samples beyond the depth's largest code (a malformed stream) read as that code.
template <typename Sample>
int32_t sample_at(const Sample* plane, size_t index, int32_t max_code) {
    if constexpr (sizeof(Sample) == 1) {
        return plane[index];
    } else {
        // High-bit-depth samples are little-endian 16-bit words.
        const auto* bytes = reinterpret_cast<const uint8_t*>(plane) + 2 * index;
        // Put together from bytes, so the result does not depend on the machine's byte order. At
        // 10 bits the bytes 255, 3 give 1023, while 0, 4 give 1024 and are held to 1023, which
        // keeps the table lookups in range.
        const int32_t code = bytes[0] | (bytes[1] << 8);
        return code > max_code ? max_code : code;
    }
}

// One chroma row, blended vertically between its two source rows.
template <typename Sample>
void blend_rows(const Sample* plane, int32_t width, const ChromaTap& tap, int32_t max_code, std::vector<int32_t>& row) {
    // The sums are left undivided: the weights are taken out in the chroma tables. `row` must
    // already hold `width` entries.
    const size_t first = static_cast<size_t>(tap.first) * static_cast<size_t>(width);
    const size_t second = static_cast<size_t>(tap.second) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
        row[static_cast<size_t>(x)] = tap.first_weight * sample_at(plane, first + static_cast<size_t>(x), max_code) +
                                      tap.second_weight * sample_at(plane, second + static_cast<size_t>(x), max_code);
    }
}

}  // namespace

PlanarDecoder::PlanarDecoder(const Y4mFormat& format, YcEncoding encoding)
    : format_(format), matrix_(encoding.matrix, ColourMatrix::Bt601) {
    // Set before the level lines are asked for, as they are derived from the encoding.
    encoding.bit_depth = format.bit_depth;
    const int32_t codes = 1 << format.bit_depth;
    const LevelLine luma = luma_line(encoding);
    for (int32_t code = 0; code < codes; ++code) luma_levels_.push_back((code - luma.offset) * luma.gain);

    // The weights of both blends multiply, so this is the factor by which a finished chroma sum
    // exceeds its code.
    const int32_t scale = tap_scale(format.chroma_shift_x) * tap_scale(format.chroma_shift_y);
    const LevelLine chroma = chroma_line(encoding);
    // One entry for each possible sum. With 8 bits and a scale of 16 the sums run from 0 to 255 *
    // 16 = 4080, and sum 1608 stands for code 100.5, a fraction that rounding to whole codes would
    // lose.
    for (int32_t blend = 0; blend <= (codes - 1) * scale; ++blend) {
        chroma_levels_.push_back((static_cast<double>(blend) / scale - chroma.offset) * chroma.gain);
    }
    // Rounded copies under the same indices, for when no matrix has to be applied.
    for (const double level : luma_levels_) luma_components_.push_back(round_to_component(level));
    for (const double level : chroma_levels_) chroma_components_.push_back(round_to_component(level));

    // A mono format has no chroma planes, so its taps and row buffers stay empty and
    // decode_samples() must not touch them.
    if (!format.mono) {
        columns_ = chroma_taps(format.width, format.chroma_width(), format.chroma_shift_x,
                               horizontal_siting(format.siting));
        cb_rows_ = chroma_taps(format.height, format.chroma_height(), format.chroma_shift_y,
                               vertical_siting(format.siting, true));
        cr_rows_ = chroma_taps(format.height, format.chroma_height(), format.chroma_shift_y,
                               vertical_siting(format.siting, false));
        cb_row_.resize(static_cast<size_t>(format.chroma_width()));
        cr_row_.resize(static_cast<size_t>(format.chroma_width()));
    }
}

void PlanarDecoder::decode(const uint8_t* planes, HostFrame& frame) {
    if (format_.bit_depth > 8) {
        decode_samples(reinterpret_cast<const uint16_t*>(planes), frame);
    } else {
        decode_samples(planes, frame);
    }
}

template <typename Sample>
void PlanarDecoder::decode_samples(const Sample* planes, HostFrame& frame) {
    const int32_t width = format_.width;
    const int32_t max_code = (1 << format_.bit_depth) - 1;
    const size_t luma_size = static_cast<size_t>(width) * static_cast<size_t>(format_.height);
    const size_t chroma_size = static_cast<size_t>(format_.chroma_width()) * static_cast<size_t>(format_.chroma_height());
    // The planes follow each other without gaps, counted in samples rather than bytes. A 4x2
    // picture with 2x1 chroma has Cb at sample 8 and Cr at sample 10.
    const Sample* cb_plane = planes + luma_size;
    const Sample* cr_plane = cb_plane + chroma_size;

    for (int32_t y = 0; y < format_.height; ++y) {
        YcPixel* out = &frame.at(0, y);
        const Sample* luma = planes + static_cast<size_t>(y) * static_cast<size_t>(width);
        if (format_.mono) {
            for (int32_t x = 0; x < width; ++x) {
                // Level 0 is what a chroma code equal to the line's offset maps to, so the pixel
                // is grey.
                out[x] = YcPixel{luma_components_[static_cast<size_t>(sample_at(luma, static_cast<size_t>(x), max_code))], 0, 0};
            }
            continue;
        }
        blend_rows(cb_plane, format_.chroma_width(), cb_rows_[static_cast<size_t>(y)], max_code, cb_row_);
        blend_rows(cr_plane, format_.chroma_width(), cr_rows_[static_cast<size_t>(y)], max_code, cr_row_);
        // Locals, so the stores into the frame do not make the compiler reload them.
        const ChromaTap* columns = columns_.data();
        const int32_t* cb_row = cb_row_.data();
        const int32_t* cr_row = cr_row_.data();
        const int16_t* luma_components = luma_components_.data();
        const int16_t* chroma_components = chroma_components_.data();
        const bool plain = matrix_.identity();
        for (int32_t x = 0; x < width; ++x) {
            const ChromaTap& tap = columns[x];
            const int32_t code = sample_at(luma, static_cast<size_t>(x), max_code);
            // Finishes the sum begun in blend_rows(). With weights adding up to 4 each way, an
            // even chroma of 100 gives 400 in the row and 1600 here, and entry 1600 was made from
            // 1600 / 16 = 100.
            const int32_t cb = tap.first_weight * cb_row[tap.first] + tap.second_weight * cb_row[tap.second];
            const int32_t cr = tap.first_weight * cr_row[tap.first] + tap.second_weight * cr_row[tap.second];
            if (plain) {
                out[x] = YcPixel{luma_components[code], chroma_components[cb], chroma_components[cr]};
                continue;
            }
            // The matrix mixes the three components, so no table by a single code can hold its
            // result. Unrounded levels go in, so that rounding happens once.
            const HostLevels levels = matrix_.apply(HostLevels{luma_levels_[static_cast<size_t>(code)],
                                                               chroma_levels_[static_cast<size_t>(cb)],
                                                               chroma_levels_[static_cast<size_t>(cr)]});
            out[x] = YcPixel{round_to_component(levels.y), round_to_component(levels.cb), round_to_component(levels.cr)};
        }
    }
}
