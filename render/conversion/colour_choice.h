#pragma once
// Which colour description a run reads its input with: what the stream
// says, what the command line overrides, and what is assumed where neither
// says anything.

#include <cstdint>
#include <optional>
#include <string>

#include "render/conversion/host_conversion.h"
#include "render/conversion/picture_format.h"
#include "render/conversion/yc_encoding.h"

namespace vistrace {

// The command line's say.
struct ColourReading {
    std::optional<ColourRange> range;
    std::optional<ColourMatrix> matrix;
    std::optional<ColourTransfer> transfer;
    std::optional<ColourPrimaries> primaries;
    LevelMapping levels = LevelMapping::Nominal;
    HostColour host = HostColour::Coded;      // for SDR pictures not in BT.601
    HostColour hdr_host = HostColour::Coded;  // for PQ and HLG pictures
    // --field-order: 't', 'b' or 'p', over what the stream says.
    std::optional<char> field_order;
};

// The stream's say; empty where it carries no tag.
struct StreamColour {
    std::optional<ColourMatrix> matrix;
    std::optional<ColourRange> range;
    std::optional<ChromaLocation> siting;
    std::optional<ColourTransfer> transfer;
    std::optional<ColourPrimaries> primaries;
    bool luma_only = false;  // untagged, read as full range as FFmpeg reads grey
};

// Where a choice came from.
enum class ColourSource { Stream, CommandLine, Assumed };
// "stream", "command_line" or "assumed".
std::string_view colour_source_name(ColourSource source);

struct ColourUse {
    ColourMatrix matrix = ColourMatrix::Bt601;
    ColourRange range = ColourRange::Limited;
    ChromaLocation siting = ChromaLocation::Left;
    LevelMapping levels = LevelMapping::Nominal;
    ColourTransfer transfer = ColourTransfer::Bt709;
    ColourPrimaries primaries = ColourPrimaries::Bt601;
    HostColour host = HostColour::Bt601;  // Coded only where the picture is not the host's BT.601 and kept
    ColourSource matrix_source = ColourSource::Assumed;
    ColourSource range_source = ColourSource::Assumed;
    ColourSource transfer_source = ColourSource::Assumed;
    ColourSource primaries_source = ColourSource::Assumed;
    bool family_rgb = false;  // RGB input, converted into BT.601 whatever the options
    bool family_grey = false; // luma only: no matrix to speak of
    int32_t height = 0;       // of the picture
};

// Untagged pictures taller than this are read as BT.709, as players do.
inline constexpr int32_t SD_MAX_HEIGHT = 576;

// Decides for a picture `height` lines tall whose chroma sits at `default_siting` when untagged.
ColourUse decide_colour(const StreamColour& stream, const ColourReading& reading, int32_t height,
                        ChromaLocation default_siting);

// True when the picture's codes are not the host's BT.601 SDR ones: another
// matrix, PQ or HLG, or wider primaries.
bool differs_from_host(const ColourUse& use);

// True when the plug-in is handed the picture's own codes: coded, or luma only
// (which no conversion touches).
bool hands_over_codes(const ColourUse& use);

// Fills the colour fields of `format` from `use`.
void apply_colour(const ColourUse& use, PictureFormat& format);

// "bt709 limited (from the stream), chroma left, monitors: YC waveform coded"-like summary for the start line.
std::string colour_summary(const ColourUse& use);
// The notice for untagged HD read as BT.709 or untagged grey read as full range, or empty.
std::string colour_notice(const ColourUse& use);

std::string_view chroma_location_name(ChromaLocation location);
std::string_view host_colour_name(HostColour colour);

}  // namespace vistrace
