/*
 * Turns host frames into coded planes by one of two paths, chosen at creation. Formats that need
 * resampling, or are not Y'CbCr, go through normalised float planes and a zimg graph on each
 * frame. The others use two lookup tables, which create fills by running that same float path once
 * over a small picture. Afterwards convert picks the path by whether the object holds a graph.
 */
#include "render/conversion/output_conversion.h"

#include <bit>
#include <cstring>

namespace vistrace {

namespace {

constexpr int32_t HOST_VALUES = 65536;
constexpr int32_t VALUES_SIDE = 256;  // a square picture holding every host value once

// The codes of `plane` of the every-value picture, in the order of the values.
std::vector<uint16_t> codes_of(const WritablePlane& plane, int32_t bit_depth) {
    // Reads the picture back in the layout create filled it in: value index i sits in row i / 256,
    // column i % 256. Host value 0 is index 32768, so it is found at row 128, column 0.
    std::vector<uint16_t> codes(HOST_VALUES);
    for (int32_t i = 0; i < HOST_VALUES; ++i) {
        const uint8_t* row = plane.data + (i / VALUES_SIDE) * plane.stride;
        const int32_t x = i % VALUES_SIDE;
        codes[static_cast<size_t>(i)] = bit_depth > 8 ? reinterpret_cast<const uint16_t*>(row)[x] : row[x];
    }
    return codes;
}

// `luma` and `chroma` point at the code of host value 0.
template <typename Sample>
void look_up_codes(const HostFrame& frame, const uint16_t* luma, const uint16_t* chroma, const WritablePlanes& planes) {
    // Locals, so that the stores (which may alias anything) do not reload them.
    const int32_t width = frame.width(), height = frame.height();
    for (int32_t y = 0; y < height; ++y) {
        const YcPixel* in = &frame.at(0, y);
        auto* out_y = reinterpret_cast<Sample*>(planes[0].data + y * planes[0].stride);
        auto* out_cb = reinterpret_cast<Sample*>(planes[1].data + y * planes[1].stride);
        auto* out_cr = reinterpret_cast<Sample*>(planes[2].data + y * planes[2].stride);
        int32_t x = 0;
        // The first pixel goes into the lowest byte of the word, which a little-endian machine
        // stores first. On other machines the bytes would land in reverse, so there the plain loop
        // below does the whole row.
        if constexpr (sizeof(Sample) == 1 && std::endian::native == std::endian::little) {
            // Eight codes of a plane gathered into one word and stored at once.
            for (; x + 8 <= width; x += 8) {
                uint64_t codes_y = 0, codes_cb = 0, codes_cr = 0;
                for (int32_t i = 0; i < 8; ++i) {
                    // The code is widened before the shift because i = 7 shifts by 56 bits, too
                    // far for an int. Tables for 8-bit output were read from bytes, so a code
                    // never spills into its neighbour's lane.
                    codes_y |= uint64_t{luma[in[x + i].y]} << (8 * i);
                    codes_cb |= uint64_t{chroma[in[x + i].cb]} << (8 * i);
                    codes_cr |= uint64_t{chroma[in[x + i].cr]} << (8 * i);
                }
                std::memcpy(out_y + x, &codes_y, sizeof codes_y);
                std::memcpy(out_cb + x, &codes_cb, sizeof codes_cb);
                std::memcpy(out_cr + x, &codes_cr, sizeof codes_cr);
            }
        }
        // Finishes what the eight-pixel loop left, such as the last 2 pixels of a row of 1922, or
        // does the entire row for 16-bit samples.
        for (; x < width; ++x) {
            out_y[x] = static_cast<Sample>(luma[in[x].y]);
            out_cb[x] = static_cast<Sample>(chroma[in[x].cb]);
            out_cr[x] = static_cast<Sample>(chroma[in[x].cr]);
        }
    }
}

}  // namespace

OutputConversion::OutputConversion(const PictureFormat& format, std::optional<ZimgGraph> graph, LevelMapping levels)
    : format_(format), graph_(std::move(graph)) {
    // The float planes are needed by the graph path alone, so a table conversion leaves them
    // unallocated.
    if (graph_) normalised_ = AlignedPlanes(format, sizeof(float), true);
    const YcEncoding encoding{.bit_depth = format.bit_depth, .range = format.range, .levels = levels};
    luma_ = normalised_luma_line(encoding);
    chroma_ = normalised_chroma_line(encoding);
}

Result<OutputConversion> OutputConversion::through_floats(const PictureFormat& format, LevelMapping levels) {
    // Source and target share size, family and matrix, so the graph is left with subsampling
    // chroma and rounding to the output's depth. The level mapping is not its concern:
    // convert_through_floats has undone it by then.
    Result<ZimgGraph> graph = ZimgGraph::build(zimg_float_format_of(format), zimg_format_of(format));
    if (!graph.ok()) return Failure{graph.error()};
    return OutputConversion(format, std::move(graph.value()), levels);
}

Result<OutputConversion> OutputConversion::create(const PictureFormat& format, LevelMapping levels) {
    PictureFormat coded = format;
    // The host's frames are BT.601, so whatever matrix the caller names is replaced before either
    // path sees it.
    coded.matrix = ColourMatrix::Bt601;
    if (coded.family != ColourFamily::Yuv || coded.chroma_shift_x != 0 || coded.chroma_shift_y != 0) {
        return through_floats(coded, levels);
    }
    // Without resampling (and with no dither) a sample's code depends on its
    // host value alone, so one pass of the float path over a picture of every
    // host value gives the same code a whole frame would, for a fraction of
    // the work per frame.
    PictureFormat every = coded;
    every.width = VALUES_SIDE;
    every.height = VALUES_SIDE;
    Result<OutputConversion> floats = through_floats(every, levels);
    if (!floats.ok()) return Failure{floats.error()};
    HostFrame values(VALUES_SIDE, VALUES_SIDE, VALUES_SIDE, VALUES_SIDE);
    for (int32_t i = 0; i < HOST_VALUES; ++i) {
        const auto value = static_cast<int16_t>(i - 32768);
        // All three components get the same value, so this one picture yields the luma codes in
        // plane 0 and the chroma codes in plane 1. Cb and Cr share one scaling, which is why plane
        // 2 is not read.
        values.at(i % VALUES_SIDE, i / VALUES_SIDE) = YcPixel{value, value, value};
    }
    AlignedPlanes codes(every, every.bytes_per_sample(), true);
    floats.value().convert(values, codes.planes());

    OutputConversion conversion(coded, std::nullopt, levels);
    conversion.luma_codes_ = codes_of(codes.planes()[0], coded.bit_depth);
    conversion.chroma_codes_ = codes_of(codes.planes()[1], coded.bit_depth);
    return conversion;
}

void OutputConversion::convert(const HostFrame& frame, const WritablePlanes& planes) {
    if (graph_) return convert_through_floats(frame, planes);
    // Pointing at the middle of the table lets a signed component index it directly: -32768
    // reaches element 0 and 32767 reaches element 65535.
    const uint16_t* luma = luma_codes_.data() + 32768;
    const uint16_t* chroma = chroma_codes_.data() + 32768;
    if (format_.bit_depth > 8) {
        look_up_codes<uint16_t>(frame, luma, chroma, planes);
    } else {
        look_up_codes<uint8_t>(frame, luma, chroma, planes);
    }
}

void OutputConversion::convert_through_floats(const HostFrame& frame, const WritablePlanes& planes) {
    // The float planes and the graph's scratch memory are overwritten by each call, so calls on
    // one object must not overlap.
    const WritablePlanes& f = normalised_.planes();
    const float luma_scale = 1.0f / luma_.gain, chroma_scale = 1.0f / chroma_.gain;
    const float luma_offset = luma_.offset, chroma_offset = chroma_.offset;
    for (int32_t y = 0; y < format_.height; ++y) {
        const YcPixel* in = &frame.at(0, y);
        auto* luma_row = reinterpret_cast<float*>(f[0].data + y * f[0].stride);
        auto* cb_row = reinterpret_cast<float*>(f[1].data + y * f[1].stride);
        auto* cr_row = reinterpret_cast<float*>(f[2].data + y * f[2].stride);
        for (int32_t x = 0; x < format_.width; ++x) {
            // Inverts host = normalised * gain + offset. With code levels at 8-bit limited range
            // the gain is 3504 and the offset 256, so host value 3760 becomes (3760 - 256) / 3504
            // = 1, nominal white.
            luma_row[x] = (static_cast<float>(in[x].y) - luma_offset) * luma_scale;
            cb_row[x] = (static_cast<float>(in[x].cb) - chroma_offset) * chroma_scale;
            cr_row[x] = (static_cast<float>(in[x].cr) - chroma_offset) * chroma_scale;
        }
    }
    graph_->process(normalised_.readable(), planes);
}

}  // namespace vistrace
