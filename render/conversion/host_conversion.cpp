#include "render/conversion/host_conversion.h"

#include <algorithm>
#include <cstring>

#include "render/base/fit_frame.h"
#include "render/conversion/light_transfer.h"

#include "render/conversion/eight_pixels.h"

namespace vistrace {

namespace {

// Halves away from zero, within the 16-bit range, as round_to_component.
[[maybe_unused]] inline int16_t to_component(float value) {
    const float rounded = value >= 0.0f ? value + 0.5f : value - 0.5f;
    if (rounded >= 32767.0f) return 32767;
    if (rounded <= -32768.0f) return -32768;
    return static_cast<int16_t>(static_cast<int32_t>(rounded));
}

#if defined(__SSE2__)
// Eight normalised values taken onto the host's scale and rounded into
// 16-bit components. The vector form rounds halves to even, which differs
// from to_component only on exact halves, and the level lines give none.
inline __m128i eight_components(const float* values, const NormalisedLine& line) {
    const __m128 gain = _mm_set1_ps(line.gain), offset = _mm_set1_ps(line.offset);
    const __m128i low = _mm_cvtps_epi32(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(values), gain), offset));
    const __m128i high = _mm_cvtps_epi32(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(values + 4), gain), offset));
    return _mm_packs_epi32(low, high);
}

#endif

// The same, into an array.
inline void to_components(const float* values, const NormalisedLine& line, int16_t* out) {
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), eight_components(values, line));
#else
    for (int i = 0; i < 8; ++i) out[i] = to_component(values[i] * line.gain + line.offset);
#endif
}

// The library converts only whole chroma samples: a subsampled picture of odd
// size is converted one column (row) larger, its last luma column (row)
// repeated, and the extra pixels are dropped.
PictureFormat padded_for_chroma(const PictureFormat& format) {
    PictureFormat padded = format;
    if (format.family != ColourFamily::Yuv) return padded;
    const int32_t across = 1 << format.chroma_shift_x, down = 1 << format.chroma_shift_y;
    padded.width = (format.width + across - 1) / across * across;
    padded.height = (format.height + down - 1) / down * down;
    return padded;
}

// The float rows the library writes into: a ring of the fewest rows it needs,
// rounded up to a power of two (so a row's place is its number masked), or
// the whole picture where it needs that.
PictureFormat ring_of(const PictureFormat& padded, unsigned rows) {
    PictureFormat ring = padded;
    unsigned height = 1;
    while (height < rows) height <<= 1;
    if (rows != 0 && height < static_cast<unsigned>(padded.height)) ring.height = static_cast<int32_t>(height);
    return ring;
}

// Interlaced pictures whose chroma is subsampled down the rows are converted
// field by field, each field's chroma upsampled within the field, where
// each field holds whole chroma rows.
bool by_field(const PictureFormat& format) {
    return format.interlaced && format.family == ColourFamily::Yuv && format.chroma_shift_y > 0 &&
           format.height % (2 << format.chroma_shift_y) == 0;
}

// What one graph converts: the padded picture, or one field of it.
PictureFormat graph_picture(const PictureFormat& format) {
    PictureFormat picture = padded_for_chroma(format);
    if (by_field(format)) picture.height /= 2;
    return picture;
}

}  // namespace

HostConversion::HostConversion(const PictureFormat& format, ZimgGraph graph, std::optional<ZimgGraph> bottom,
                               LevelMapping levels, zimg_image_format source, zimg_image_format target)
    : format_(format), padded_(padded_for_chroma(format)), picture_(graph_picture(format)), graph_(std::move(graph)),
      bottom_(std::move(bottom)), source_(source), target_(target),
      ring_(ring_of(picture_, std::max(graph_.output_rows(), bottom_ ? bottom_->output_rows() : 0u))),
      normalised_(ring_, sizeof(float), true) {
    const YcEncoding encoding{.bit_depth = format.bit_depth, .range = format.range, .levels = levels};
    luma_ = normalised_luma_line(encoding);
    chroma_ = normalised_chroma_line(encoding);
}

Result<HostConversion> HostConversion::create(const PictureFormat& format, LevelMapping levels, HostColour colour) {
    Result<HostConversion> conversion = through_floats(format, levels, colour);
    const bool matrix_kept = format.family == ColourFamily::Yuv &&
                             (colour == HostColour::Coded || (format.matrix == ColourMatrix::Bt601 &&
                                                              !is_hdr(format.transfer) &&
                                                              !is_wide_gamut(format.primaries)));
    if (!conversion.ok() || !Coded420::applies(format, levels, matrix_kept)) return conversion;
    // The library's luma of every code: a picture of two rows holding each code once.
    PictureFormat codes = format;
    codes.width = 1 << format.bit_depth;
    codes.height = 2;
    Result<HostConversion> floats = through_floats(codes, levels, colour);
    if (!floats.ok()) return conversion;
    AlignedPlanes coded(codes, codes.bytes_per_sample(), false);
    const WritablePlanes& planes = coded.planes();
    for (int32_t y = 0; y < codes.height; ++y) {
        for (int32_t x = 0; x < codes.width; ++x) {
            uint8_t* luma = planes[0].data + y * planes[0].stride;
            if (codes.bit_depth > 8) {
                reinterpret_cast<uint16_t*>(luma)[x] = static_cast<uint16_t>(x);
            } else {
                luma[x] = static_cast<uint8_t>(x);
            }
        }
    }
    for (size_t p = 1; p < 3; ++p) {
        for (int32_t y = 0; y < codes.plane_height(1); ++y) {
            uint8_t* row = planes[p].data + y * planes[p].stride;
            for (int32_t x = 0; x < codes.plane_width(1); ++x) {
                if (codes.bit_depth > 8) {
                    reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(1 << (codes.bit_depth - 1));
                } else {
                    row[x] = 128;
                }
            }
        }
    }
    HostFrame frame;
    floats.value().convert(coded.readable(), frame);
    std::vector<int16_t> luma(static_cast<size_t>(codes.width));
    for (int32_t x = 0; x < codes.width; ++x) luma[static_cast<size_t>(x)] = frame.at(x, 0).y;
    conversion.value().direct_.emplace(format, std::move(luma));
    return conversion;
}

Result<HostConversion> HostConversion::through_floats(const PictureFormat& format, LevelMapping levels,
                                                      HostColour colour) {
    zimg_image_format target = zimg_float_format_of(format);
    // The padded picture, or one field of it.
    const PictureFormat picture = graph_picture(format);
    zimg_image_format source = zimg_format_of(picture);
    if (format.family == ColourFamily::Rgb || colour == HostColour::Bt601) {
        PictureFormat host = format;
        host.family = format.family == ColourFamily::Grey ? ColourFamily::Grey : ColourFamily::Yuv;
        host.matrix = ColourMatrix::Bt601;
        target = zimg_float_format_of(host);
        // The host's SDR BT.601 and BT.709 primaries are taken as one; only
        // HDR and wider primaries go through light.
        if (is_hdr(format.transfer) || is_wide_gamut(format.primaries)) {
            host.transfer = ColourTransfer::Bt709;
            host.primaries = ColourPrimaries::Bt709;
            describe_light(format, source);
            describe_light(host, target);
        }
    }
    target.width = static_cast<unsigned>(picture.width);
    target.height = static_cast<unsigned>(picture.height);
    if (!by_field(format)) {
        Result<ZimgGraph> graph = ZimgGraph::build(source, target, HDR_REFERENCE_WHITE_NITS);
        if (!graph.ok()) return Failure{graph.error()};
        return HostConversion(format, std::move(graph.value()), std::nullopt, levels, source, target);
    }
    // Each field's chroma sits where its own rows put it.
    source.field_parity = target.field_parity = ZIMG_FIELD_TOP;
    Result<ZimgGraph> top = ZimgGraph::build(source, target, HDR_REFERENCE_WHITE_NITS);
    if (!top.ok()) return Failure{top.error()};
    source.field_parity = target.field_parity = ZIMG_FIELD_BOTTOM;
    Result<ZimgGraph> bottom = ZimgGraph::build(source, target, HDR_REFERENCE_WHITE_NITS);
    if (!bottom.ok()) return Failure{bottom.error()};
    return HostConversion(format, std::move(top.value()), std::move(bottom.value()), levels, source, target);
}

HostConversion::Strip* HostConversion::strip_for(const RowBand& rows) {
    if (bottom_) return nullptr;
    // Rows reach one chroma row beyond their own when it is resampled down
    // the picture; two on each side, from a whole chroma row, keep the
    // band's rows as the whole picture has them.
    const int32_t down = format_.family == ColourFamily::Yuv ? 1 << format_.chroma_shift_y : 1;
    const int32_t margin = down > 1 ? 2 * down : 0;
    const int32_t first = std::max(0, (rows.first - margin) / down * down);
    const int32_t end = std::min(padded_.height, (rows.first + rows.count + margin + down - 1) / down * down);
    if (end - first >= padded_.height) return nullptr;
    if (!strip_ || strip_->height != end - first) {
        zimg_image_format source = source_, target = target_;
        source.height = target.height = static_cast<unsigned>(end - first);
        Result<ZimgGraph> graph = ZimgGraph::build(source, target, HDR_REFERENCE_WHITE_NITS);
        if (!graph.ok()) return nullptr;
        PictureFormat strip = padded_;
        strip.height = end - first;
        const PictureFormat ring = ring_of(strip, graph.value().output_rows());
        strip_.emplace(Strip{first, end - first, std::move(graph.value()), ring, AlignedPlanes(ring, sizeof(float), true)});
    }
    strip_->first = first;
    return &*strip_;
}

Planes HostConversion::aligned_source(const Planes& planes, int32_t first, int32_t end) {
    Planes source = planes;
    const bool padded = padded_.width != format_.width || padded_.height != format_.height;
    const int32_t bytes = format_.bytes_per_sample();
    for (int32_t p = 0; p < format_.plane_count(); ++p) {
        const Plane& plane = planes[static_cast<size_t>(p)];
        const bool widen = padded && p == 0;
        if (!widen && aligned_for_conversion(plane.data, plane.stride)) continue;
        if (!copy_) copy_.emplace(padded_, bytes, false);
        const WritablePlane& aligned = copy_->planes()[static_cast<size_t>(p)];
        const size_t row = static_cast<size_t>(format_.plane_width(p) * bytes);
        const int32_t shift = p == 0 || format_.family != ColourFamily::Yuv ? 0 : format_.chroma_shift_y;
        for (int32_t y = first >> shift; y < std::min(padded_.plane_height(p), end >> shift); ++y) {
            const int32_t from = y < format_.plane_height(p) ? y : format_.plane_height(p) - 1;
            uint8_t* out = aligned.data + y * aligned.stride;
            std::memcpy(out, plane.data + from * plane.stride, row);
            for (int32_t x = format_.width; widen && x < padded_.width; ++x) {
                std::memcpy(out + x * bytes, out + (format_.width - 1) * bytes, static_cast<size_t>(bytes));
            }
        }
        source[static_cast<size_t>(p)] = Plane{aligned.data, aligned.stride};
    }
    return source;
}

void HostConversion::convert(const Planes& planes, HostFrame& frame, std::optional<RowBand> rows) {
    fit_frame(frame, format_.width, format_.height);
    frame_ = &frame;
    keep_first_ = rows ? std::clamp(rows->first, 0, format_.height) : 0;
    keep_end_ = rows ? std::clamp(rows->first + rows->count, keep_first_, format_.height) : format_.height;
    if (direct_) {
        direct_->convert(planes, frame, keep_first_, keep_end_);
        frame_ = nullptr;
        return;
    }
    // Each row goes into the host frame as soon as the library has it, while it is still in the cache.
    const auto store = [](void* self, unsigned row) { static_cast<HostConversion*>(self)->store_row(row); };
    if (Strip* strip = rows ? strip_for(RowBand{keep_first_, keep_end_ - keep_first_}) : nullptr) {
        const Planes source = aligned_source(planes, strip->first, strip->first + strip->height);
        Planes part;
        for (int32_t p = 0; p < format_.plane_count(); ++p) {
            const int32_t shift = p == 0 || format_.family != ColourFamily::Yuv ? 0 : format_.chroma_shift_y;
            const Plane& plane = source[static_cast<size_t>(p)];
            part[static_cast<size_t>(p)] = Plane{plane.data + (strip->first >> shift) * plane.stride, plane.stride};
        }
        rows_ = &strip->normalised.planes();
        mask_ = strip->ring.height == strip->height ? ZIMG_BUFFER_MAX : static_cast<unsigned>(strip->ring.height - 1);
        first_row_ = strip->first;
        row_step_ = 1;
        strip->graph.process(part, *rows_, mask_, store, this);
        frame_ = nullptr;
        return;
    }
    const Planes source = aligned_source(planes, 0, padded_.height);
    rows_ = &normalised_.planes();
    mask_ = ring_.height == picture_.height ? ZIMG_BUFFER_MAX : static_cast<unsigned>(ring_.height - 1);
    if (!bottom_) {
        first_row_ = 0;
        row_step_ = 1;
        graph_.process(source, *rows_, mask_, store, this);
    } else {
        row_step_ = 2;
        for (int32_t parity = 0; parity < 2; ++parity) {
            Planes field;
            for (size_t p = 0; p < field.size(); ++p) {
                field[p] = Plane{source[p].data == nullptr ? nullptr : source[p].data + parity * source[p].stride,
                                 source[p].stride * 2};
            }
            first_row_ = parity;
            (parity == 0 ? graph_ : *bottom_).process(field, *rows_, mask_, store, this);
        }
    }
    frame_ = nullptr;
}

void HostConversion::store_row(unsigned row) {
    const int32_t host_row = first_row_ + static_cast<int32_t>(row) * row_step_;
    // Rows beyond the band, or repeated to whole chroma samples.
    if (host_row < keep_first_ || host_row >= keep_end_) return;
    const WritablePlanes& f = *rows_;
    const auto at = static_cast<ptrdiff_t>(row & mask_);
    const auto* luma_row = reinterpret_cast<const float*>(f[0].data + at * f[0].stride);
    const auto* cb_row = reinterpret_cast<const float*>(f[1].data + at * f[1].stride);
    const auto* cr_row = reinterpret_cast<const float*>(f[2].data + at * f[2].stride);
    const bool grey = format_.family == ColourFamily::Grey;
    const int32_t width = format_.width;
    int16_t y8[8], cb8[8] = {}, cr8[8] = {};
    YcPixel* out = &frame_->at(0, host_row);
    int32_t x = 0;
#if defined(__SSE2__)
    // Interleaved in registers up to the block holding the row's last pixel,
    // which the loop below stores, so nothing is written past the row.
    if (!grey) {
        for (; x + 8 < width; x += 8) {
            store_eight_pixels(out + x, eight_components(luma_row + x, luma_), eight_components(cb_row + x, chroma_),
                               eight_components(cr_row + x, chroma_));
        }
    }
#endif
    // The float rows are padded to the alignment, so a block of eight may run past the width.
    for (; x < width; x += 8) {
        to_components(luma_row + x, luma_, y8);
        if (!grey) {
            to_components(cb_row + x, chroma_, cb8);
            to_components(cr_row + x, chroma_, cr8);
        }
        const int32_t count = width - x < 8 ? width - x : 8;
        for (int32_t i = 0; i < count; ++i) out[x + i] = YcPixel{y8[i], cb8[i], cr8[i]};
    }
}

}  // namespace vistrace
