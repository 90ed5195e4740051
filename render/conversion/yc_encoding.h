#pragma once
// How the integer codes of a YCbCr stream stand for the host's 12-bit YC
// values, both ways.
//
// Nominal levels (the default) put the stream's nominal black and white on
// the host's Y 0 and 4096 and its full colour-difference swing on +-2048:
//   limited range:  Y12 = (Y - 16k) * 4096 / (219k)    C12 = (C - 128k) * 4096 / (224k)
//   full range:     Y12 = Y * 4096 / (2^n - 1)           C12 = (C - 2^(n-1)) * 4096 / (2^n - 1)
// with n the bit depth and k = 2^(n-8). Code levels hand the codes over
// unexpanded, whatever the range:
//   Y12 = Y * 4096 / 2^n (Y * 16 at 8 bits)   C12 = (C - 2^(n-1)) * 4096 / 2^n
// so limited-range black and white land on 256 and 3760.

#include <cstdint>
#include <string_view>

#include "canvas/yc_image.h"

namespace vistrace {

enum class ColourRange { Limited, Full };
enum class ColourMatrix { Bt601, Bt709, Bt2020 };
enum class LevelMapping { Nominal, Codes };
// How the codes stand for light: BT.709/BT.1886 (SDR, also BT.601's and
// BT.2020's SDR curves, which are the same), SMPTE ST 2084 (PQ) or ARIB
// STD-B67 (HLG).
enum class ColourTransfer { Bt709, Pq, Hlg };
// The colours of R, G and B: BT.601's (SMPTE 170M, EBU), BT.709's,
// BT.2020's, P3 with the D65 white (SMPTE EG 432-1) or with DCI's (SMPTE RP 431-2).
enum class ColourPrimaries { Bt601, Bt709, Bt2020, P3, DciP3 };

// "bt601", "bt709", "bt2020"; "limited", "full"; "bt709", "pq", "hlg";
// "bt601", "bt709", "bt2020", "p3", "dci-p3".
std::string_view colour_matrix_name(ColourMatrix matrix);
std::string_view colour_range_name(ColourRange range);
std::string_view colour_transfer_name(ColourTransfer transfer);
std::string_view colour_primaries_name(ColourPrimaries primaries);

// The matrix's weights of red and blue in luma (green's is 1 - kr - kb).
struct LumaWeights {
    double kr, kb;
};
LumaWeights luma_weights(ColourMatrix matrix);

// PQ and HLG: light beyond SDR's reference white.
inline bool is_hdr(ColourTransfer transfer) { return transfer != ColourTransfer::Bt709; }
// BT.601's and BT.709's primaries are the host's own: SDR pictures are
// handed over without a gamut conversion between them.
inline bool is_wide_gamut(ColourPrimaries primaries) {
    return primaries != ColourPrimaries::Bt601 && primaries != ColourPrimaries::Bt709;
}

struct YcEncoding {
    int32_t bit_depth = 8;
    ColourRange range = ColourRange::Limited;
    LevelMapping levels = LevelMapping::Nominal;
};

// host value = (code - offset) * gain, for one kind of component.
struct LevelLine {
    double offset;
    double gain;
};
LevelLine luma_line(const YcEncoding& encoding);
LevelLine chroma_line(const YcEncoding& encoding);

// host value = normalised * gain + offset, where the normalised value is 0
// at nominal black and 1 at nominal white (luma), or +-0.5 at the ends of
// the nominal colour swing (chroma), as conversion libraries hand them over.
struct NormalisedLine {
    float gain;
    float offset;
};
NormalisedLine normalised_luma_line(const YcEncoding& encoding);
NormalisedLine normalised_chroma_line(const YcEncoding& encoding);

// Rounds to nearest, halves away from zero, within the 16-bit range.
inline int16_t round_to_component(double value) {
    if (value >= 32767.0) return 32767;
    if (value <= -32768.0) return -32768;
    return static_cast<int16_t>(value >= 0.0 ? static_cast<int32_t>(value + 0.5) : -static_cast<int32_t>(-value + 0.5));
}

}  // namespace vistrace
