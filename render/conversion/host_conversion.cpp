#include "render/conversion/host_conversion.h"

#include <cstring>

#include "render/frame_input.h"

namespace {

// Halves away from zero, within the 16-bit range, as round_to_component.
inline int16_t to_component(float value) {
    const float rounded = value >= 0.0f ? value + 0.5f : value - 0.5f;
    if (rounded >= 32767.0f) return 32767;
    if (rounded <= -32768.0f) return -32768;
    return static_cast<int16_t>(static_cast<int32_t>(rounded));
}

}  // namespace

HostConversion::HostConversion(const PictureFormat& format, ZimgGraph graph, LevelMapping levels)
    : format_(format), graph_(std::move(graph)), normalised_(format, sizeof(float), true) {
    const YcEncoding encoding{.bit_depth = format.bit_depth, .range = format.range, .levels = levels};
    luma_ = normalised_luma_line(encoding);
    chroma_ = normalised_chroma_line(encoding);
}

Result<HostConversion> HostConversion::create(const PictureFormat& format, LevelMapping levels, HostColour colour) {
    zimg_image_format target = zimg_float_format_of(format);
    if (format.family == ColourFamily::Rgb || colour == HostColour::Bt601) {
        PictureFormat host = format;
        host.family = format.family == ColourFamily::Grey ? ColourFamily::Grey : ColourFamily::Yuv;
        host.matrix = ColourMatrix::Bt601;
        target = zimg_float_format_of(host);
    }
    Result<ZimgGraph> graph = ZimgGraph::build(zimg_format_of(format), target);
    if (!graph.ok()) return Failure{graph.error()};
    return HostConversion(format, std::move(graph.value()), levels);
}

void HostConversion::convert(const Planes& planes, HostFrame& frame) {
    Planes source = planes;
    for (int32_t p = 0; p < format_.plane_count(); ++p) {
        const Plane& plane = planes[static_cast<size_t>(p)];
        if (aligned_for_conversion(plane.data, plane.stride)) continue;
        if (!copy_) copy_.emplace(format_, format_.bytes_per_sample(), false);
        const WritablePlane& aligned = copy_->planes()[static_cast<size_t>(p)];
        const size_t row = static_cast<size_t>(format_.plane_width(p) * format_.bytes_per_sample());
        for (int32_t y = 0; y < format_.plane_height(p); ++y) {
            std::memcpy(aligned.data + y * aligned.stride, plane.data + y * plane.stride, row);
        }
        source[static_cast<size_t>(p)] = Plane{aligned.data, aligned.stride};
    }
    graph_.process(source, normalised_.planes());

    fit_frame(frame, format_.width, format_.height);
    const WritablePlanes& f = normalised_.planes();
    const bool grey = format_.family == ColourFamily::Grey;
    const NormalisedLine luma = luma_, chroma = chroma_;
    for (int32_t y = 0; y < format_.height; ++y) {
        const auto* luma_row = reinterpret_cast<const float*>(f[0].data + y * f[0].stride);
        YcPixel* out = &frame.at(0, y);
        if (grey) {
            for (int32_t x = 0; x < format_.width; ++x) {
                out[x] = YcPixel{to_component(luma_row[x] * luma.gain + luma.offset), 0, 0};
            }
            continue;
        }
        const auto* cb_row = reinterpret_cast<const float*>(f[1].data + y * f[1].stride);
        const auto* cr_row = reinterpret_cast<const float*>(f[2].data + y * f[2].stride);
        for (int32_t x = 0; x < format_.width; ++x) {
            out[x] = YcPixel{to_component(luma_row[x] * luma.gain + luma.offset),
                             to_component(cb_row[x] * chroma.gain + chroma.offset),
                             to_component(cr_row[x] * chroma.gain + chroma.offset)};
        }
    }
}
