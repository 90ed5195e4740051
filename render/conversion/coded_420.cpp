#include "render/conversion/coded_420.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "render/conversion/eight_pixels.h"

namespace vistrace {

namespace {

#if defined(__SSE2__)
// Eight 16-bit values less `offset`, times `gain`, rounded to the nearest in float.
inline __m128i eight_products(__m128i values, __m128i offset, __m128 gain) {
    const __m128i less = _mm_sub_epi16(values, offset);
    // Sign-extended to 32 bits: each value into the high half, shifted down.
    const __m128 low = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(less, less), 16));
    const __m128 high = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(less, less), 16));
    return _mm_packs_epi32(_mm_cvtps_epi32(_mm_mul_ps(low, gain)), _mm_cvtps_epi32(_mm_mul_ps(high, gain)));
}

// Whether every entry of `table` is eight_products of its index.
bool products_of_index(const std::vector<int16_t>& table, int32_t offset, float gain) {
    for (size_t i = 0; i < table.size(); i += 8) {
        int16_t indices[8], products[8];
        for (size_t k = 0; k < 8; ++k) indices[k] = static_cast<int16_t>(i + k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(products),
                         eight_products(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices)),
                                        _mm_set1_epi16(static_cast<int16_t>(offset)), _mm_set1_ps(gain)));
        for (size_t k = 0; k < 8 && i + k < table.size(); ++k) {
            if (products[k] != table[i + k]) return false;
        }
    }
    return true;
}
#endif

}  // namespace

bool Coded420::applies(const PictureFormat& format, LevelMapping levels, bool matrix_kept) {
    return matrix_kept && format.family == ColourFamily::Yuv && format.chroma_shift_x == 1 &&
           format.chroma_shift_y == 1 && (format.bit_depth == 8 || format.bit_depth == 10) &&
           format.range == ColourRange::Limited && levels == LevelMapping::Nominal &&
           format.siting == ChromaLocation::Left && !format.interlaced && format.width % 2 == 0 &&
           format.height % 2 == 0 && format.width > 0 && format.height > 0;
}

Coded420::Coded420(const PictureFormat& format, std::vector<int16_t> luma) : format_(format), luma_(std::move(luma)) {
    const LevelLine line = chroma_line(YcEncoding{.bit_depth = format.bit_depth, .range = format.range});
    const int32_t top = (1 << format.bit_depth) - 1;
    chroma_.resize(static_cast<size_t>(8 * top + 1));
    for (size_t eighths = 0; eighths < chroma_.size(); ++eighths) {
        chroma_[eighths] = round_to_component((static_cast<double>(eighths) / 8.0 - line.offset) * line.gain);
    }
#if defined(__SSE2__)
    const LevelLine luma_levels = luma_line(YcEncoding{.bit_depth = format.bit_depth, .range = format.range});
    luma_offset_ = static_cast<int32_t>(luma_levels.offset);
    luma_gain_ = static_cast<float>(luma_levels.gain);
    chroma_offset_ = static_cast<int32_t>(8 * line.offset);
    chroma_gain_ = static_cast<float>(line.gain / 8.0);
    // Checked over every entry, so the vector path gives the tables' values.
    products_ = format.bit_depth == 8 && products_of_index(luma_, luma_offset_, luma_gain_) &&
                products_of_index(chroma_, chroma_offset_, chroma_gain_);
#endif
}

void Coded420::convert(const Planes& planes, HostFrame& frame, int32_t first, int32_t end) const {
    if (format_.bit_depth > 8) {
        convert_rows<uint16_t>(planes, frame, first, end);
    } else {
        convert_rows<uint8_t>(planes, frame, first, end);
    }
}

template <typename Sample>
void Coded420::convert_rows(const Planes& planes, HostFrame& frame, int32_t first, int32_t end) const {
    const int32_t width = format_.width, chroma_width = width / 2, chroma_rows = format_.height / 2;
    const auto row_of = [&planes](size_t plane, int32_t y) {
        return reinterpret_cast<const Sample*>(planes[plane].data + y * planes[plane].stride);
    };
    const int16_t* luma = luma_.data();
    const int16_t* chroma = chroma_.data();
    // Words past the depth's largest code are taken as it, so that every
    // look-up stays in its table; a byte is within the 8-bit tables.
    const uint32_t top = (1u << format_.bit_depth) - 1;
    const auto code = [top](Sample sample) -> uint32_t {
        return sizeof(Sample) == 1 ? uint32_t{sample} : std::min<uint32_t>(sample, top);
    };
    // Each chroma sample down the rows, in quarters: a row's chroma sits a
    // quarter of a chroma row from the nearer sample, three quarters from
    // the farther, the picture's edge repeated.
    std::vector<uint16_t> down_cb(static_cast<size_t>(chroma_width) + 1), down_cr(down_cb.size());
    for (int32_t y = first; y < end; ++y) {
        const int32_t near = y / 2;
        const int32_t far = std::clamp(y % 2 == 0 ? near - 1 : near + 1, 0, chroma_rows - 1);
        const Sample* cb_near = row_of(1, near);
        const Sample* cb_far = row_of(1, far);
        const Sample* cr_near = row_of(2, near);
        const Sample* cr_far = row_of(2, far);
        int32_t down = 0;
#if defined(__SSE2__)
        if constexpr (sizeof(Sample) == 1) {
            const __m128i zero = _mm_setzero_si128();
            const auto thrice_and = [&zero](const uint8_t* near_row, const uint8_t* far_row) {
                const __m128i near_codes = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(near_row)), zero);
                const __m128i far_codes = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(far_row)), zero);
                return _mm_add_epi16(_mm_add_epi16(near_codes, _mm_add_epi16(near_codes, near_codes)), far_codes);
            };
            for (; down + 8 <= chroma_width; down += 8) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(down_cb.data() + down), thrice_and(cb_near + down, cb_far + down));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(down_cr.data() + down), thrice_and(cr_near + down, cr_far + down));
            }
        }
#endif
        for (int32_t k = down; k < chroma_width; ++k) {
            down_cb[static_cast<size_t>(k)] = static_cast<uint16_t>(3 * code(cb_near[k]) + code(cb_far[k]));
            down_cr[static_cast<size_t>(k)] = static_cast<uint16_t>(3 * code(cr_near[k]) + code(cr_far[k]));
        }
        down_cb[static_cast<size_t>(chroma_width)] = down_cb[static_cast<size_t>(chroma_width - 1)];
        down_cr[static_cast<size_t>(chroma_width)] = down_cr[static_cast<size_t>(chroma_width - 1)];
        const Sample* y_row = row_of(0, y);
        auto* out = reinterpret_cast<uint8_t*>(&frame.at(0, y));
        int32_t k = 0;
#if defined(__SSE2__)
        if constexpr (sizeof(Sample) == 1) {
            if (products_) {
                const __m128i zero = _mm_setzero_si128();
                const __m128i luma_offset = _mm_set1_epi16(static_cast<int16_t>(luma_offset_));
                const __m128i chroma_offset = _mm_set1_epi16(static_cast<int16_t>(chroma_offset_));
                const __m128 luma_gain = _mm_set1_ps(luma_gain_), chroma_gain = _mm_set1_ps(chroma_gain_);
                // Eight pixels from four chroma samples and the one after;
                // the block holding the row's last pixel is left to the loop
                // below, as the stores reach into the pixel after the block.
                const auto eighths = [&](const uint16_t* down) {
                    const __m128i here = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(down));
                    const __m128i next = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(down + 1));
                    return _mm_unpacklo_epi16(_mm_add_epi16(here, here), _mm_add_epi16(here, next));
                };
                for (; 2 * k + 8 < width; k += 4) {
                    const __m128i codes =
                        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y_row + 2 * k)), zero);
                    store_eight_pixels(reinterpret_cast<YcPixel*>(out) + 2 * k,
                                       eight_products(codes, luma_offset, luma_gain),
                                       eight_products(eighths(down_cb.data() + k), chroma_offset, chroma_gain),
                                       eight_products(eighths(down_cr.data() + k), chroma_offset, chroma_gain));
                }
            }
        }
#endif
        // Across the row a chroma sample sits on the even pixel; the odd one
        // is halfway to the next. A pair of pixels, 12 bytes, goes in two
        // stores (the host's pixels are little-endian words).
        for (; k < chroma_width; ++k) {
            const uint32_t cb = down_cb[static_cast<size_t>(k)], cr = down_cr[static_cast<size_t>(k)];
            const uint32_t cb_next = down_cb[static_cast<size_t>(k) + 1], cr_next = down_cr[static_cast<size_t>(k) + 1];
            // Y, Cb, Cr of the even pixel and Y of the odd one, then the odd one's Cb and Cr, in memory order.
            const auto word = [](int16_t value) { return uint64_t{static_cast<uint16_t>(value)}; };
            const uint64_t first = word(luma[code(y_row[2 * k])]) | word(chroma[2 * cb]) << 16 |
                                   word(chroma[2 * cr]) << 32 | word(luma[code(y_row[2 * k + 1])]) << 48;
            const auto second = static_cast<uint32_t>(word(chroma[cb + cb_next]) | word(chroma[cr + cr_next]) << 16);
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(out + 12 * k, &first, sizeof first);
                std::memcpy(out + 12 * k + 8, &second, sizeof second);
            } else {
                auto* pixels = reinterpret_cast<YcPixel*>(out) + 2 * k;
                pixels[0] = YcPixel{luma[code(y_row[2 * k])], chroma[2 * cb], chroma[2 * cr]};
                pixels[1] = YcPixel{luma[code(y_row[2 * k + 1])], chroma[cb + cb_next], chroma[cr + cr_next]};
            }
        }
    }
}

}  // namespace vistrace
