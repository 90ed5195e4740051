/*
 * Computes the straight lines that take stream codes, or a library's normalised floats, to host
 * values, and names the colour settings as text. The normalised lines are derived from the code
 * lines, so a change to luma_line or chroma_line carries through to both.
 */
#include "render/conversion/yc_encoding.h"

namespace vistrace {

namespace {

// The nominal line of `encoding` taken to the line `encoding` asks for.
NormalisedLine normalised(const LevelLine& nominal, const LevelLine& wanted) {
    // A normalised n stands for the code nominal.offset + n * 4096 / nominal.gain, and putting
    // that code through the wanted line gives this gain and offset. For 8-bit limited luma kept as
    // codes they are 4096 * 16 / (4096 / 219) = 3504 and 16 * 16 = 256.
    return NormalisedLine{static_cast<float>(4096.0 * wanted.gain / nominal.gain),
                          static_cast<float>((nominal.offset - wanted.offset) * wanted.gain)};
}

YcEncoding nominal_of(YcEncoding encoding) {
    encoding.levels = LevelMapping::Nominal;
    return encoding;
}

}  // namespace

LumaWeights luma_weights(ColourMatrix matrix) {
    switch (matrix) {
        case ColourMatrix::Bt709: return {0.2126, 0.0722};
        case ColourMatrix::Bt2020: return {0.2627, 0.0593};
        case ColourMatrix::Bt601: break;
    }
    return {0.299, 0.114};
}

std::string_view colour_matrix_name(ColourMatrix matrix) {
    switch (matrix) {
        case ColourMatrix::Bt601: return "bt601";
        case ColourMatrix::Bt709: return "bt709";
        case ColourMatrix::Bt2020: return "bt2020";
    }
    return "bt601";
}

std::string_view colour_range_name(ColourRange range) { return range == ColourRange::Full ? "full" : "limited"; }

std::string_view colour_transfer_name(ColourTransfer transfer) {
    switch (transfer) {
        case ColourTransfer::Bt709: return "bt709";
        case ColourTransfer::Pq: return "pq";
        case ColourTransfer::Hlg: return "hlg";
    }
    return "bt709";
}

std::string_view colour_primaries_name(ColourPrimaries primaries) {
    switch (primaries) {
        case ColourPrimaries::Bt601: return "bt601";
        case ColourPrimaries::Bt709: return "bt709";
        case ColourPrimaries::Bt2020: return "bt2020";
        case ColourPrimaries::P3: return "p3";
        case ColourPrimaries::DciP3: return "dci-p3";
    }
    return "bt709";
}

LevelLine luma_line(const YcEncoding& encoding) {
    const double codes = static_cast<double>(int64_t{1} << encoding.bit_depth);
    const double k = codes / 256.0;
    // Tested before the range, because code levels ignore it.
    if (encoding.levels == LevelMapping::Codes) return LevelLine{0.0, 4096.0 / codes};
    if (encoding.range == ColourRange::Full) return LevelLine{0.0, 4096.0 / (codes - 1.0)};
    // k scales the 8-bit limits to the depth: at 10 bits k is 4, so black is code 64 and white 64
    // + 876 = 940.
    return LevelLine{16.0 * k, 4096.0 / (219.0 * k)};
}

LevelLine chroma_line(const YcEncoding& encoding) {
    const double codes = static_cast<double>(int64_t{1} << encoding.bit_depth);
    const double k = codes / 256.0;
    if (encoding.levels == LevelMapping::Codes) return LevelLine{codes / 2.0, 4096.0 / codes};
    // The centre is half the code count but the divisor is one less than the count, so the swing
    // is slightly uneven: at 8 bits code 0 gives about -2056 and code 255 about 2040.
    if (encoding.range == ColourRange::Full) return LevelLine{codes / 2.0, 4096.0 / (codes - 1.0)};
    return LevelLine{128.0 * k, 4096.0 / (224.0 * k)};
}

NormalisedLine normalised_luma_line(const YcEncoding& encoding) {
    return normalised(luma_line(nominal_of(encoding)), luma_line(encoding));
}

NormalisedLine normalised_chroma_line(const YcEncoding& encoding) {
    return normalised(chroma_line(nominal_of(encoding)), chroma_line(encoding));
}

}  // namespace vistrace
