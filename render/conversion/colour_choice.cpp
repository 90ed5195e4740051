/*
 * Settles how a picture's colour is read and what the plug-in is handed, and puts that decision
 * into words. decide_colour merges command line, stream tags and assumptions into one ColourUse,
 * noting where values came from. The predicates, apply_colour and the text functions then work
 * from that record alone, so the summary and the notice describe the decision actually used. The
 * family flags are not set by decide_colour, yet they must be right before hands_over_codes,
 * colour_summary or colour_notice is called.
 */
#include "render/conversion/colour_choice.h"

namespace vistrace {

namespace {

// Wording for running text in colour_summary; colour_source_name gives the bare identifiers
// instead.
std::string_view source_name(ColourSource source) {
    switch (source) {
        case ColourSource::Stream: return "from the stream";
        case ColourSource::CommandLine: return "from the command line";
        case ColourSource::Assumed: return "assumed";
    }
    return "assumed";
}

}  // namespace

std::string_view colour_source_name(ColourSource source) {
    switch (source) {
        case ColourSource::Stream: return "stream";
        case ColourSource::CommandLine: return "command_line";
        case ColourSource::Assumed: break;
    }
    return "assumed";
}

// For matrix, range, transfer and primaries the command line wins over the stream's tag. Where
// neither speaks, the source field is left at its initial value, and a value with no rule here
// keeps ColourUse's default.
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
        // A picture of exactly SD_MAX_HEIGHT lines still counts as SD. colour_notice uses the same
        // bound, so the two must change together.
        use.matrix = height > SD_MAX_HEIGHT ? ColourMatrix::Bt709 : ColourMatrix::Bt601;
    }
    if (reading.range) {
        use.range = *reading.range;
        use.range_source = ColourSource::CommandLine;
    } else if (stream.range) {
        use.range = *stream.range;
        use.range_source = ColourSource::Stream;
    } else if (stream.luma_only) {
        // The source is left alone, as this is a guess and not a tag; colour_notice depends on
        // that to tell the user.
        use.range = ColourRange::Full;
    }
    if (reading.transfer) {
        use.transfer = *reading.transfer;
        use.transfer_source = ColourSource::CommandLine;
    } else if (stream.transfer) {
        use.transfer = *stream.transfer;
        use.transfer_source = ColourSource::Stream;
    }
    if (reading.primaries) {
        use.primaries = *reading.primaries;
        use.primaries_source = ColourSource::CommandLine;
    } else if (stream.primaries) {
        use.primaries = *stream.primaries;
        use.primaries_source = ColourSource::Stream;
    } else {
        // Untagged: the host's own, so the picture is handed over as before.
        use.primaries = use.matrix == ColourMatrix::Bt601 ? ColourPrimaries::Bt601 : ColourPrimaries::Bt709;
    }
    // Siting has no command-line reading and no recorded source: the stream's value is used, else
    // the caller's default.
    use.siting = stream.siting.value_or(default_siting);
    // Must come after matrix, transfer and primaries are settled, as differs_from_host reads all
    // three. A picture already in the host's colour is Bt601 whatever was asked; otherwise HDR
    // follows hdr_host and the rest follows host. A bt709 SDR picture thus takes reading.host, and
    // a PQ one takes reading.hdr_host even with a bt601 matrix.
    use.host = !differs_from_host(use) ? HostColour::Bt601 : is_hdr(use.transfer) ? reading.hdr_host : reading.host;
    return use;
}

// Range, levels and siting do not count here, so a full-range bt601 SDR picture without wide
// primaries is still the host's own colour.
bool differs_from_host(const ColourUse& use) {
    return use.matrix != ColourMatrix::Bt601 || is_hdr(use.transfer) || is_wide_gamut(use.primaries);
}

// Luma-only pictures hand over codes even when host is Bt601, while RGB never does, even when host
// is Coded. light_scale_applies relies on this to decide whether marks by code value make sense.
bool hands_over_codes(const ColourUse& use) {
    return !use.family_rgb && (use.host == HostColour::Coded || use.family_grey);
}

// Levels and the host choice are not part of the format, so code that needs them must keep the
// ColourUse as well.
void apply_colour(const ColourUse& use, PictureFormat& format) {
    format.matrix = use.matrix;
    format.range = use.range;
    format.siting = use.siting;
    format.transfer = use.transfer;
    format.primaries = use.primaries;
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

// The family branches come first and return early: RGB has no matrix, range or siting worth
// reporting, and luma-only has no matrix or primaries. Only YC pictures reach the full list.
std::string colour_summary(const ColourUse& use) {
    if (use.family_rgb) {
        if (!is_hdr(use.transfer) && !is_wide_gamut(use.primaries)) return "RGB converted to bt601";
        return "RGB, transfer " + std::string(colour_transfer_name(use.transfer)) + " (" +
               std::string(source_name(use.transfer_source)) + "), primaries " +
               std::string(colour_primaries_name(use.primaries)) + " (" +
               std::string(source_name(use.primaries_source)) + "), converted to bt601 (primaries and transfer too)";
    }
    if (use.family_grey) {
        std::string text = "luma only, " + std::string(colour_range_name(use.range)) + " range (" +
                           std::string(source_name(use.range_source)) + ")";
        if (is_hdr(use.transfer)) {
            text += ", transfer " + std::string(colour_transfer_name(use.transfer)) + " (" +
                    std::string(source_name(use.transfer_source)) + "); the plug-in sees the coded values";
        }
        return text;
    }
    std::string text = std::string(colour_matrix_name(use.matrix)) + " (" + std::string(source_name(use.matrix_source)) +
                       "), " + std::string(colour_range_name(use.range)) + " range (" +
                       std::string(source_name(use.range_source)) + "), chroma " +
                       std::string(chroma_location_name(use.siting)) + ", " +
                       (use.levels == LevelMapping::Codes ? "code levels" : "nominal levels") + ", transfer " +
                       std::string(colour_transfer_name(use.transfer)) + " (" +
                       std::string(source_name(use.transfer_source)) + "), primaries " +
                       std::string(colour_primaries_name(use.primaries)) + " (" +
                       std::string(source_name(use.primaries_source)) + ")";
    // The host's own colour needs no remark about conversion, so the text ends with the plain
    // list.
    if (!differs_from_host(use)) return text;
    if (use.host == HostColour::Coded) {
        text += "; the plug-in sees the coded values";
        if (is_hdr(use.transfer)) {
            text += " (" + std::string(use.transfer == ColourTransfer::Pq ? "PQ" : "HLG") +
                    " code values, as a colourist reads them; --host-colour bt601 for the picture in SDR)";
        }
    } else if (is_hdr(use.transfer) || is_wide_gamut(use.primaries)) {
        // Primaries and transfer are named only when one of them is HDR or wide gamut; a picture
        // that differs by its matrix alone gets the shorter text below.
        text += "; the plug-in sees the picture converted to bt601 (matrix, primaries and transfer";
        text += is_hdr(use.transfer) ? ", reference white 203 nits on white)" : ")";
    } else {
        text += "; the plug-in sees the picture converted to bt601";
    }
    return text;
}

// An empty result means there is nothing to tell. The range guess is checked first and applies
// only to luma-only pictures; the matrix guess is reported only for YC pictures taller than
// SD_MAX_HEIGHT, where bt709 was assumed. An untagged SD picture is read as bt601 without a
// notice.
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
