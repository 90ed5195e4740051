#include "render/view/picture_colour.h"

#include "render/conversion/aligned_planes.h"
#include "render/conversion/light_transfer.h"
#include "render/conversion/zimg_graph.h"

namespace vistrace {

bool frames_in_stream_colours(const ColourUse& use) {
    return use.host == HostColour::Coded && !use.family_grey && !use.family_rgb && differs_from_host(use);
}

Status append_picture_rgba(std::string& out, const HostFrame& frame, const StreamTraits& traits) {
    const ColourUse& use = traits.colour;
    if (frame.width() == 0 || frame.height() == 0) return Done{};
    PictureFormat coded;
    coded.width = frame.width();
    coded.height = frame.height();
    coded.matrix = use.matrix;
    coded.transfer = use.transfer;
    coded.primaries = use.primaries;
    PictureFormat shown = coded;
    shown.family = ColourFamily::Rgb;
    shown.range = ColourRange::Full;
    zimg_image_format source = zimg_float_format_of(coded);
    zimg_image_format target = zimg_format_of(shown);
    if (is_hdr(use.transfer) || is_wide_gamut(use.primaries)) {
        shown.transfer = ColourTransfer::Bt709;
        shown.primaries = ColourPrimaries::Bt709;
        describe_light(coded, source);
        describe_light(shown, target);
    }
    Result<ZimgGraph> graph = ZimgGraph::build(source, target, HDR_REFERENCE_WHITE_NITS);
    if (!graph.ok()) return Failure{graph.error()};

    // The host's values back to the library's: luma 0..1, chroma +-0.5 over the nominal range.
    const NormalisedLine luma = normalised_luma_line(traits.encoding), chroma = normalised_chroma_line(traits.encoding);
    const AlignedPlanes values(coded, sizeof(float), true);
    for (int32_t y = 0; y < frame.height(); ++y) {
        const YcPixel* row = &frame.at(0, y);
        auto* planes = values.planes().data();
        auto* luma_row = reinterpret_cast<float*>(planes[0].data + y * planes[0].stride);
        auto* cb_row = reinterpret_cast<float*>(planes[1].data + y * planes[1].stride);
        auto* cr_row = reinterpret_cast<float*>(planes[2].data + y * planes[2].stride);
        for (int32_t x = 0; x < frame.width(); ++x) {
            luma_row[x] = (static_cast<float>(row[x].y) - luma.offset) / luma.gain;
            cb_row[x] = (static_cast<float>(row[x].cb) - chroma.offset) / chroma.gain;
            cr_row[x] = (static_cast<float>(row[x].cr) - chroma.offset) / chroma.gain;
        }
    }
    const AlignedPlanes rgb(shown, 1, true);
    graph.value().process(values.readable(), rgb.planes());
    const WritablePlanes& p = rgb.planes();
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(frame.width()) * static_cast<size_t>(frame.height()) * 4);
    auto* to = reinterpret_cast<uint8_t*>(out.data() + start);
    for (int32_t y = 0; y < frame.height(); ++y) {
        const uint8_t* r = p[0].data + y * p[0].stride;
        const uint8_t* g = p[1].data + y * p[1].stride;
        const uint8_t* b = p[2].data + y * p[2].stride;
        for (int32_t x = 0; x < frame.width(); ++x) {
            *to++ = r[x];
            *to++ = g[x];
            *to++ = b[x];
            *to++ = 255;
        }
    }
    return Done{};
}

}  // namespace vistrace
