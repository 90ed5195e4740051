#include "render/conversion/output_conversion.h"

namespace vistrace {

OutputConversion::OutputConversion(const PictureFormat& format, ZimgGraph graph, LevelMapping levels)
    : format_(format), graph_(std::move(graph)), normalised_(format, sizeof(float), true) {
    const YcEncoding encoding{.bit_depth = format.bit_depth, .range = format.range, .levels = levels};
    luma_ = normalised_luma_line(encoding);
    chroma_ = normalised_chroma_line(encoding);
}

Result<OutputConversion> OutputConversion::create(const PictureFormat& format, LevelMapping levels) {
    PictureFormat coded = format;
    coded.matrix = ColourMatrix::Bt601;
    Result<ZimgGraph> graph = ZimgGraph::build(zimg_float_format_of(coded), zimg_format_of(coded));
    if (!graph.ok()) return Failure{graph.error()};
    return OutputConversion(coded, std::move(graph.value()), levels);
}

void OutputConversion::convert(const HostFrame& frame, const WritablePlanes& planes) {
    const WritablePlanes& f = normalised_.planes();
    const float luma_scale = 1.0f / luma_.gain, chroma_scale = 1.0f / chroma_.gain;
    const float luma_offset = luma_.offset, chroma_offset = chroma_.offset;
    for (int32_t y = 0; y < format_.height; ++y) {
        const YcPixel* in = &frame.at(0, y);
        auto* luma_row = reinterpret_cast<float*>(f[0].data + y * f[0].stride);
        auto* cb_row = reinterpret_cast<float*>(f[1].data + y * f[1].stride);
        auto* cr_row = reinterpret_cast<float*>(f[2].data + y * f[2].stride);
        for (int32_t x = 0; x < format_.width; ++x) {
            luma_row[x] = (static_cast<float>(in[x].y) - luma_offset) * luma_scale;
            cb_row[x] = (static_cast<float>(in[x].cb) - chroma_offset) * chroma_scale;
            cr_row[x] = (static_cast<float>(in[x].cr) - chroma_offset) * chroma_scale;
        }
    }
    graph_.process(normalised_.readable(), planes);
}

}  // namespace vistrace
