#include "render/conversion/colour_choice.h"

namespace vistrace {

namespace {

std::string_view source_name(ColourSource source) {
    switch (source) {
        case ColourSource::Stream: return "from the stream";
        case ColourSource::CommandLine: return "from the command line";
        case ColourSource::Assumed: return "assumed";
    }
    return "assumed";
}

}  // namespace

ColourUse decide_colour(const StreamColour& stream, const ColourReading& reading, int32_t height,
                        ChromaLocation default_siting) {
    ColourUse use;
    use.height = height;
    use.levels = reading.levels;
    if (reading.matrix) {
        use.matrix = *reading.matrix;
        use.matrix_source = ColourSource::CommandLine;
    } else if (stream.matrix) {
        use.matrix = *stream.matrix;
        use.matrix_source = ColourSource::Stream;
    } else {
        use.matrix = height > SD_MAX_HEIGHT ? ColourMatrix::Bt709 : ColourMatrix::Bt601;
    }
    if (reading.range) {
        use.range = *reading.range;
        use.range_source = ColourSource::CommandLine;
    } else if (stream.range) {
        use.range = *stream.range;
        use.range_source = ColourSource::Stream;
    } else if (stream.luma_only) {
        use.range = ColourRange::Full;
    }
    use.siting = stream.siting.value_or(default_siting);
    use.host = use.matrix == ColourMatrix::Bt601 ? HostColour::Bt601 : reading.host;
    return use;
}

void apply_colour(const ColourUse& use, PictureFormat& format) {
    format.matrix = use.matrix;
    format.range = use.range;
    format.siting = use.siting;
}

std::string_view chroma_location_name(ChromaLocation location) {
    switch (location) {
        case ChromaLocation::Left: return "left";
        case ChromaLocation::Centre: return "centre";
        case ChromaLocation::TopLeft: return "top-left";
        case ChromaLocation::Top: return "top";
        case ChromaLocation::BottomLeft: return "bottom-left";
        case ChromaLocation::Bottom: return "bottom";
    }
    return "left";
}

std::string_view host_colour_name(HostColour colour) { return colour == HostColour::Coded ? "coded" : "bt601"; }

std::string colour_summary(const ColourUse& use) {
    if (use.family_rgb) return "RGB converted to bt601";
    if (use.family_grey) {
        return "luma only, " + std::string(colour_range_name(use.range)) + " range (" +
               std::string(source_name(use.range_source)) + ")";
    }
    std::string text = std::string(colour_matrix_name(use.matrix)) + " (" + std::string(source_name(use.matrix_source)) +
                       "), " + std::string(colour_range_name(use.range)) + " range (" +
                       std::string(source_name(use.range_source)) + "), chroma " +
                       std::string(chroma_location_name(use.siting)) + ", " +
                       (use.levels == LevelMapping::Codes ? "code levels" : "nominal levels");
    if (use.matrix != ColourMatrix::Bt601) {
        text += use.host == HostColour::Coded ? "; the plug-in sees the coded values"
                                              : "; the plug-in sees the picture converted to bt601";
    }
    return text;
}

std::string colour_notice(const ColourUse& use) {
    if (use.family_grey && use.range_source == ColourSource::Assumed) {
        return "no colour range tagged; luma-only pictures are read as full range, as FFmpeg reads them "
               "(--range limited to read them otherwise)";
    }
    if (use.family_rgb || use.family_grey || use.matrix_source != ColourSource::Assumed ||
        use.height <= SD_MAX_HEIGHT) {
        return {};
    }
    return "no colour matrix tagged; a picture of " + std::to_string(use.height) +
           " lines is read as bt709, as players do (--matrix bt601 to read it otherwise)";
}

}  // namespace vistrace
