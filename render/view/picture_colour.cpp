/*
 * Turns a frame whose samples are still in the stream's own colours into RGBA bytes for display,
 * appended to a string. The output is sized once for the whole picture, then horizontal strips are
 * converted side by side, each writing straight into its own span of it. HDR transfers and wide
 * gamuts go through a zimg graph per strip, which can fail; all else needs only matrix arithmetic,
 * which cannot. Strips share the frame and the traits for reading only, and one failed strip takes
 * the whole picture back out of the string.
 */
#include "render/view/picture_colour.h"

#include <algorithm>
#include <array>
#include <vector>

#include "render/base/run_parts.h"
#include "render/conversion/aligned_planes.h"
#include "render/conversion/light_transfer.h"
#include "render/conversion/zimg_graph.h"

namespace vistrace {

// Needs all four at once: the host hands over coded values, the stream is neither grey nor RGB,
// and its colours differ from the host's.
bool frames_in_stream_colours(const ColourUse& use) {
    return use.host == HostColour::Coded && !use.family_grey && !use.family_rgb && differs_from_host(use);
}

namespace {

// Threads that share the rows of one picture: each sample converts on its own, so strips convert apart.
constexpr int32_t PICTURE_THREADS = 4;

// Adding 0.5 before the cut to a whole number rounds to the nearest: 0.5 gives 127.5 + 0.5 = 128.
// The clamp comes before the cast because a double outside the byte's range has no defined
// conversion; 1.2 gives 306.5 and so 255.
uint8_t to_byte(double level) { return static_cast<uint8_t>(std::clamp(level * 255.0 + 0.5, 0.0, 255.0)); }

// SDR of the host's primaries in another matrix: the matrix alone, once per run of equal pixels.
void convert_matrix_strip(const HostFrame& frame, const StreamTraits& traits, int32_t first, int32_t end, uint8_t* to) {
    const LumaWeights weights = luma_weights(traits.colour.matrix);
    // The three weights sum to 1, so green's is what red and blue leave: for BT.709, 1 - 0.2126 -
    // 0.0722 = 0.7152.
    const double kg = 1.0 - weights.kr - weights.kb;
    const NormalisedLine luma = normalised_luma_line(traits.encoding), chroma = normalised_chroma_line(traits.encoding);
    std::array<uint8_t, 3> colour{};
    auto convert = [&](const YcPixel& pixel) {
        const double y = (pixel.y - luma.offset) / luma.gain;
        const double cb = (pixel.cb - chroma.offset) / chroma.gain, cr = (pixel.cr - chroma.offset) / chroma.gain;
        const double r = y + 2.0 * (1.0 - weights.kr) * cr, b = y + 2.0 * (1.0 - weights.kb) * cb;
        // Green has no difference signal of its own: it is solved from y = kr * r + kg * g + kb *
        // b, with r and b not yet clamped, so that clipping one channel does not shift another.
        colour = {to_byte(r), to_byte((y - weights.kr * r - weights.kb * b) / kg), to_byte(b)};
    };
    for (int32_t row = first; row < end; ++row) {
        const YcPixel* pixels = &frame.at(0, row);
        // Each row starts by converting its first pixel, so `colour` is set before the loop writes
        // it. This reads pixel 0 unchecked and relies on append_picture_rgba turning away frames
        // of no width.
        YcPixel last = pixels[0];
        convert(last);
        for (int32_t x = 0; x < frame.width(); ++x) {
            if (pixels[x].y != last.y || pixels[x].cb != last.cb || pixels[x].cr != last.cr) {
                last = pixels[x];
                convert(last);
            }
            *to++ = colour[0];
            *to++ = colour[1];
            *to++ = colour[2];
            *to++ = 255;
        }
    }
}

// Rows first..end of `frame` into RGBA at `to` (row `first` first), light and gamut converted.
Status convert_strip(const HostFrame& frame, const StreamTraits& traits, int32_t first, int32_t end, uint8_t* to) {
    const ColourUse& use = traits.colour;
    // Describes the strip, not the frame: the height is the strip's own, so each strip builds a
    // graph and planes of its own and shares none with other threads.
    PictureFormat coded;
    coded.width = frame.width();
    coded.height = end - first;
    coded.matrix = use.matrix;
    coded.transfer = use.transfer;
    coded.primaries = use.primaries;
    // Copied from `coded` so that both ends have the same size: the graph changes colour and light
    // and never scales.
    PictureFormat shown = coded;
    shown.family = ColourFamily::Rgb;
    shown.range = ColourRange::Full;
    shown.transfer = ColourTransfer::Bt709;
    shown.primaries = ColourPrimaries::Bt709;
    zimg_image_format source = zimg_float_format_of(coded);
    zimg_image_format target = zimg_format_of(shown);
    describe_light(coded, source);
    describe_light(shown, target);
    Result<ZimgGraph> graph = ZimgGraph::build(source, target, HDR_REFERENCE_WHITE_NITS);
    if (!graph.ok()) return Failure{graph.error()};

    // The host's values back to the library's: luma 0..1, chroma +-0.5 over the nominal range.
    const NormalisedLine luma = normalised_luma_line(traits.encoding), chroma = normalised_chroma_line(traits.encoding);
    const float luma_gain = 1.0f / luma.gain, chroma_gain = 1.0f / chroma.gain;
    const AlignedPlanes values(coded, sizeof(float), true);
    const WritablePlanes& v = values.planes();
    for (int32_t y = 0; y < coded.height; ++y) {
        // Rows of the frame count from the picture's top and rows of the planes from the strip's,
        // hence `first + y` here and plain `y` below.
        const YcPixel* row = &frame.at(0, first + y);
        // The stride counts bytes, so it is applied to the byte pointer before the cast to float.
        auto* luma_row = reinterpret_cast<float*>(v[0].data + y * v[0].stride);
        auto* cb_row = reinterpret_cast<float*>(v[1].data + y * v[1].stride);
        auto* cr_row = reinterpret_cast<float*>(v[2].data + y * v[2].stride);
        for (int32_t x = 0; x < coded.width; ++x) {
            luma_row[x] = (static_cast<float>(row[x].y) - luma.offset) * luma_gain;
            cb_row[x] = (static_cast<float>(row[x].cb) - chroma.offset) * chroma_gain;
            cr_row[x] = (static_cast<float>(row[x].cr) - chroma.offset) * chroma_gain;
        }
    }
    const AlignedPlanes rgb(shown, 1, true);
    graph.value().process(values.readable(), rgb.planes());
    const WritablePlanes& p = rgb.planes();
    // The planes are walked by their stride, while the output is packed at four bytes a pixel with
    // no gap between rows.
    for (int32_t y = 0; y < coded.height; ++y) {
        const uint8_t* r = p[0].data + y * p[0].stride;
        const uint8_t* g = p[1].data + y * p[1].stride;
        const uint8_t* b = p[2].data + y * p[2].stride;
        for (int32_t x = 0; x < coded.width; ++x) {
            *to++ = r[x];
            *to++ = g[x];
            *to++ = b[x];
            *to++ = 255;
        }
    }
    return Done{};
}

}  // namespace

// Leaves `out` as it was on failure, and succeeds without adding anything for a frame of no width
// or height.
Status append_picture_rgba(std::string& out, const HostFrame& frame, const StreamTraits& traits) {
    if (frame.width() == 0 || frame.height() == 0) return Done{};
    const size_t start = out.size();
    const size_t row_bytes = static_cast<size_t>(frame.width()) * 4;
    out.resize(start + row_bytes * static_cast<size_t>(frame.height()));
    // Taken after the resize, which may move the string's buffer. The strips write through this
    // pointer, so `out` must not change size until they have finished.
    auto* base = reinterpret_cast<uint8_t*>(out.data() + start);
    // One strip per 64 full rows, from 1 to 4: 100 rows make one strip, 150 make two, 1080 make
    // four.
    const int32_t parts = std::clamp(frame.height() / 64, 1, PICTURE_THREADS);
    // One slot per strip, so threads report without a lock. The matrix route leaves its slot at
    // Done.
    std::vector<Status> done(static_cast<size_t>(parts), Done{});
    const bool light_or_gamut = is_hdr(traits.colour.transfer) || is_wide_gamut(traits.colour.primaries);
    auto strip = [&](int32_t part) {
        // Each strip ends where the next begins, so rows are neither skipped nor done twice even
        // if the height does not divide evenly: 150 rows in two parts are 0..75 and 75..150.
        const int32_t first = frame.height() * part / parts, end = frame.height() * (part + 1) / parts;
        uint8_t* to = base + row_bytes * static_cast<size_t>(first);
        if (light_or_gamut) {
            done[static_cast<size_t>(part)] = convert_strip(frame, traits, first, end, to);
        } else {
            convert_matrix_strip(frame, traits, first, end, to);
        }
    };
    run_parts(parts, strip);
    // The first failure in strip order is the one returned, whichever thread failed first.
    for (const Status& status : done) {
        if (!status.ok()) {
            out.resize(start);
            return status;
        }
    }
    return Done{};
}

}  // namespace vistrace
