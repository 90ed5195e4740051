#pragma once
// Eight host pixels stored from their components in vector registers.

#include "canvas/yc_image.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace vistrace {

// Two pixels of a pair register (Y, Cb, Cr, 0 each): the second's zeros land beyond them.
inline void store_pair(char* bytes, __m128i pair) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), pair);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + 6), _mm_srli_si128(pair, 8));
}

// Eight pixels from their Y, Cb and Cr components, each pixel stored as eight
// bytes (Y, Cb, Cr, 0) whose last two the next pixel overwrites: so the
// eighth writes two bytes into the pixel after the block, which must exist.
inline void store_eight_pixels(YcPixel* out, __m128i y, __m128i cb, __m128i cr) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i y_cb_low = _mm_unpacklo_epi16(y, cb), y_cb_high = _mm_unpackhi_epi16(y, cb);
    const __m128i cr_low = _mm_unpacklo_epi16(cr, zero), cr_high = _mm_unpackhi_epi16(cr, zero);
    // Each pair of pixels straight from its register (no array: one would go through the stack).
    auto* bytes = reinterpret_cast<char*>(out);
    store_pair(bytes, _mm_unpacklo_epi32(y_cb_low, cr_low));
    store_pair(bytes + 12, _mm_unpackhi_epi32(y_cb_low, cr_low));
    store_pair(bytes + 24, _mm_unpacklo_epi32(y_cb_high, cr_high));
    store_pair(bytes + 36, _mm_unpackhi_epi32(y_cb_high, cr_high));
}

}  // namespace vistrace

#endif
