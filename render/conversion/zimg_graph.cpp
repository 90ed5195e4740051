/*
 * Describes pictures to zimg, builds a filter graph between two descriptions and runs it over
 * planes. A caller makes both descriptions, adds transfer and primaries with describe_light if
 * light is to be converted, builds the graph once and then processes any number of pictures of
 * those formats. Each graph owns one scratch buffer that its runs share, so they must not overlap.
 */
#include "render/conversion/zimg_graph.h"

namespace vistrace {

namespace {

zimg_matrix_coefficients_e zimg_matrix_of(const PictureFormat& format) {
    // The family decides before the matrix field does: RGB planes have no luma and chroma to
    // separate, and grey has no chroma.
    if (format.family == ColourFamily::Rgb) return ZIMG_MATRIX_RGB;
    if (format.family == ColourFamily::Grey) return ZIMG_MATRIX_UNSPECIFIED;
    switch (format.matrix) {
        case ColourMatrix::Bt601: return ZIMG_MATRIX_BT470_BG;
        case ColourMatrix::Bt709: return ZIMG_MATRIX_BT709;
        case ColourMatrix::Bt2020: return ZIMG_MATRIX_BT2020_NCL;
    }
    return ZIMG_MATRIX_BT470_BG;
}

zimg_chroma_location_e zimg_location_of(ChromaLocation location) {
    switch (location) {
        case ChromaLocation::Left: return ZIMG_CHROMA_LEFT;
        case ChromaLocation::Centre: return ZIMG_CHROMA_CENTER;
        case ChromaLocation::TopLeft: return ZIMG_CHROMA_TOP_LEFT;
        case ChromaLocation::Top: return ZIMG_CHROMA_TOP;
        case ChromaLocation::BottomLeft: return ZIMG_CHROMA_BOTTOM_LEFT;
        case ChromaLocation::Bottom: return ZIMG_CHROMA_BOTTOM;
    }
    return ZIMG_CHROMA_LEFT;
}

zimg_transfer_characteristics_e zimg_transfer_of(ColourTransfer transfer) {
    switch (transfer) {
        case ColourTransfer::Bt709: return ZIMG_TRANSFER_BT709;
        case ColourTransfer::Pq: return ZIMG_TRANSFER_ST2084;
        case ColourTransfer::Hlg: return ZIMG_TRANSFER_ARIB_B67;
    }
    return ZIMG_TRANSFER_BT709;
}

zimg_color_primaries_e zimg_primaries_of(ColourPrimaries primaries) {
    switch (primaries) {
        case ColourPrimaries::Bt601: return ZIMG_PRIMARIES_ST170_M;
        case ColourPrimaries::Bt709: return ZIMG_PRIMARIES_BT709;
        case ColourPrimaries::Bt2020: return ZIMG_PRIMARIES_BT2020;
        case ColourPrimaries::P3: return ZIMG_PRIMARIES_ST432_1;
        case ColourPrimaries::DciP3: return ZIMG_PRIMARIES_ST431_2;
    }
    return ZIMG_PRIMARIES_BT709;
}

zimg_color_family_e zimg_family_of(ColourFamily family) {
    switch (family) {
        case ColourFamily::Yuv: return ZIMG_COLOR_YUV;
        case ColourFamily::Grey: return ZIMG_COLOR_GREY;
        case ColourFamily::Rgb: return ZIMG_COLOR_RGB;
    }
    return ZIMG_COLOR_YUV;
}

Failure zimg_failure() {
    char message[256] = {};
    // zimg keeps the message of the latest error, so this has to follow the failed call before
    // another zimg call can replace it.
    zimg_get_last_error(message, sizeof message);
    return Failure{std::string("colour conversion: ") + message};
}

}  // namespace

zimg_image_format zimg_format_of(const PictureFormat& format) {
    zimg_image_format result;
    // Sets the defaults first, since the assignments below fill in just part of the structure.
    // Transfer and primaries stay unspecified until describe_light names them.
    zimg_image_format_default(&result, ZIMG_API_VERSION);
    result.width = static_cast<unsigned>(format.width);
    result.height = static_cast<unsigned>(format.height);
    result.pixel_type = format.bit_depth > 8 ? ZIMG_PIXEL_WORD : ZIMG_PIXEL_BYTE;
    result.depth = static_cast<unsigned>(format.bit_depth);
    result.color_family = zimg_family_of(format.family);
    // Shifts left in a grey or RGB format are ignored, as plane_width and plane_height also ignore
    // them.
    if (format.family == ColourFamily::Yuv) {
        result.subsample_w = static_cast<unsigned>(format.chroma_shift_x);
        result.subsample_h = static_cast<unsigned>(format.chroma_shift_y);
    }
    result.matrix_coefficients = zimg_matrix_of(format);
    result.pixel_range = format.range == ColourRange::Full ? ZIMG_RANGE_FULL : ZIMG_RANGE_LIMITED;
    result.chroma_location = zimg_location_of(format.siting);
    return result;
}

zimg_image_format zimg_float_format_of(const PictureFormat& format) {
    zimg_image_format result = zimg_format_of(format);
    result.pixel_type = ZIMG_PIXEL_FLOAT;
    result.depth = 32;
    // Chroma is at full size on the float side, so a graph between this and a 4:2:0 format does
    // the resampling, in whichever direction it is built.
    result.subsample_w = 0;
    result.subsample_h = 0;
    return result;
}

void describe_light(const PictureFormat& format, zimg_image_format& image) {
    image.transfer_characteristics = zimg_transfer_of(format.transfer);
    image.color_primaries = zimg_primaries_of(format.primaries);
}

// Takes ownership of the graph. graph_ is declared before scratch_, so the graph is still freed if
// allocating the scratch memory throws.
ZimgGraph::ZimgGraph(zimg_filter_graph* graph, size_t scratch_bytes) : graph_(graph), scratch_(scratch_bytes) {}

Result<ZimgGraph> ZimgGraph::build(const zimg_image_format& source, const zimg_image_format& target,
                                   double sdr_white_nits) {
    zimg_graph_builder_params params;
    zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
    params.nominal_peak_luminance = sdr_white_nits;
    // Chroma between its samples is the straight line between them; no dither, so a code maps one way only.
    params.resample_filter_uv = ZIMG_RESIZE_BILINEAR;
    params.dither_type = ZIMG_DITHER_NONE;
    zimg_filter_graph* graph = zimg_filter_graph_build(&source, &target, &params);
    if (graph == nullptr) return zimg_failure();
    size_t scratch = 0;
    if (zimg_filter_graph_get_tmp_size(graph, &scratch) != ZIMG_ERROR_SUCCESS) {
        // No ZimgGraph owns the graph yet, so it has to be freed by hand on this path.
        zimg_filter_graph_free(graph);
        return zimg_failure();
    }
    return ZimgGraph(graph, scratch);
}

unsigned ZimgGraph::output_rows() const {
    unsigned rows = 0;
    if (zimg_filter_graph_get_output_buffering(graph_.get(), &rows) != ZIMG_ERROR_SUCCESS) return 0;
    // A graph that cannot work in a ring reports ZIMG_BUFFER_MAX, which becomes the same 0 as a
    // failed query: either way the caller must supply the whole picture.
    return rows == ZIMG_BUFFER_MAX ? 0 : rows;
}

void ZimgGraph::process(const Planes& source, const WritablePlanes& target) {
    // This mask has all its bits set, so i & mask is i and each row stays in its own place.
    process(source, target, ZIMG_BUFFER_MAX, nullptr, nullptr);
}

void ZimgGraph::process(const Planes& source, const WritablePlanes& target, unsigned mask,
                        void (*done)(void*, unsigned), void* user) {
    // Adapts `done` to zimg's callback, which also passes a column range and expects a status. It
    // can live on the stack because zimg calls back only during the process call below.
    struct Sink {
        void (*done)(void*, unsigned);
        void* user;
        static int row(void* self, unsigned i, unsigned, unsigned) {
            const auto* sink = static_cast<const Sink*>(self);
            sink->done(sink->user, i);
            // Zero lets zimg carry on; any other value would stop the run part-way.
            return 0;
        }
    } sink{done, user};
    zimg_image_buffer_const in{};
    in.version = ZIMG_API_VERSION;
    zimg_image_buffer out{};
    out.version = ZIMG_API_VERSION;
    for (size_t p = 0; p < 3; ++p) {
        in.plane[p].data = source[p].data;
        in.plane[p].stride = source[p].stride;
        // The source is always a whole picture; the caller's mask applies to the output alone.
        // With a mask of 15, output row 17 lands in row 1 of the target.
        in.plane[p].mask = ZIMG_BUFFER_MAX;
        out.plane[p].data = target[p].data;
        out.plane[p].stride = target[p].stride;
        out.plane[p].mask = mask;
    }
    // Every format was checked when the graph was built, so processing cannot fail.
    zimg_filter_graph_process(graph_.get(), &in, &out, scratch_.data(), nullptr, nullptr,
                              done != nullptr ? &Sink::row : nullptr, done != nullptr ? &sink : nullptr);
}

}  // namespace vistrace
