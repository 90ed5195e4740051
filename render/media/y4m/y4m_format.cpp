/*
 * Translates between the text of a Y4M stream header and Y4mFormat. Parsing splits the line at
 * spaces and lets the first letter of each token choose the field it sets; colour space tags go
 * through a table of layouts, with the bit depth split off where the tag carries one. Fields
 * without a token keep the defaults of Y4mFormat, except width and height, which must be given.
 * Writing puts the kept tag texts back as they were read, apart from interlacing values an output
 * cannot carry.
 */
#include "render/media/y4m/y4m_format.h"

#include <array>
#include <charconv>

#include "render/base/frame_limits.h"
#include "render/base/printable_excerpt.h"

namespace vistrace {

namespace {

constexpr std::string_view SIGNATURE = "YUV4MPEG2";

// One colour space tag and what it implies. The shifts are powers of two, so 2 means one chroma
// sample for four luma samples.
struct ChromaLayout {
    std::string_view tag;
    int32_t shift_x, shift_y;
    ChromaSiting siting;
    bool mono, alpha;
};

// The 8-bit layouts; the high-bit-depth ones are "420p10", "mono16" and so on.
constexpr std::array<ChromaLayout, 9> LAYOUTS = {{
    {"444", 0, 0, ChromaSiting::Cosited, false, false},
    {"444alpha", 0, 0, ChromaSiting::Cosited, false, true},
    {"422", 1, 0, ChromaSiting::Cosited, false, false},
    {"411", 2, 0, ChromaSiting::Cosited, false, false},
    {"420", 1, 1, ChromaSiting::Centred, false, false},
    {"420jpeg", 1, 1, ChromaSiting::Centred, false, false},
    {"420mpeg2", 1, 1, ChromaSiting::LeftCosited, false, false},
    {"420paldv", 1, 1, ChromaSiting::PalDv, false, false},
    {"mono", 0, 0, ChromaSiting::Cosited, true, false},
}};

// Accepts a number only if it fills the whole text, so "12x" fails. Twelve characters cannot
// overflow 64 bits. A minus sign is accepted, so callers check the range themselves.
bool parse_int(std::string_view text, int64_t& value) {
    if (text.empty() || text.size() > 12) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// "N:D" with N and D non-negative integers.
bool is_ratio(std::string_view text) {
    // Zero is allowed on both sides, since "0:0" is how the format writes an unknown ratio.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    int64_t numerator = 0, denominator = 0;
    return parse_int(text.substr(0, colon), numerator) && parse_int(text.substr(colon + 1), denominator) &&
           numerator >= 0 && denominator >= 0;
}

// Returns true in every case, so that apply_colour_space can return its result directly. The tag
// is kept as written because y4m_header_line writes it out again.
bool apply_layout(const ChromaLayout& layout, int32_t depth, std::string_view tag, Y4mFormat& format) {
    format.chroma_shift_x = layout.shift_x;
    format.chroma_shift_y = layout.shift_y;
    format.siting = layout.siting;
    format.mono = layout.mono;
    format.alpha = layout.alpha;
    format.bit_depth = depth;
    format.colour_space = std::string(tag);
    return true;
}

const ChromaLayout* find_layout(std::string_view tag) {
    for (const ChromaLayout& layout : LAYOUTS) {
        if (layout.tag == tag) return &layout;
    }
    return nullptr;
}

// An 8-bit tag such as "420paldv", or a high-bit-depth one: "420p10" (444,
// 422 and 420 only) or "mono16", with 9 to 16 bits.
bool apply_colour_space(std::string_view tag, Y4mFormat& format) {
    // Whole tags are looked up first: "420paldv" also has a 'p' in fourth place and would
    // otherwise be split into "420" and the depth "aldv", and plain "mono" would have no depth to
    // parse.
    if (const ChromaLayout* layout = find_layout(tag)) return apply_layout(*layout, 8, tag, format);
    std::string_view layout_tag, depth_text;
    if (tag.starts_with("mono")) {
        layout_tag = "mono";
        depth_text = tag.substr(4);
    } else if (tag.size() > 4 && tag[3] == 'p') {
        // "420p10" splits into the layout "420" and the depth "10".
        layout_tag = tag.substr(0, 3);
        depth_text = tag.substr(4);
        if (layout_tag != "444" && layout_tag != "422" && layout_tag != "420") return false;
    } else {
        return false;
    }
    int64_t depth = 0;
    // Eight bits has no spelling of its own here: "420p8" is refused, as "420" already means that.
    if (!parse_int(depth_text, depth) || depth < 9 || depth > 16) return false;
    // The lookup cannot give null: only "mono", "444", "422" and "420" get this far, and the table
    // has them all.
    return apply_layout(*find_layout(layout_tag), static_cast<int32_t>(depth), tag, format);
}

Failure header_error(const std::string& what) { return Failure{"header: " + what}; }

// A header token as a message quotes it.
std::string quoted(std::string_view token) { return "\"" + printable_excerpt(token, 24) + "\""; }

}  // namespace

// Alpha counts as a second luma plane, and mono has chroma planes of size 0. For 1920x1080 in
// 420p10 this is (2073600 + 2 * 518400) * 2 = 6220800 bytes. The casts come before the products so
// that these are computed in size_t.
size_t Y4mFormat::frame_bytes() const {
    const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t chroma = static_cast<size_t>(chroma_width()) * static_cast<size_t>(chroma_height());
    return (luma * (alpha ? 2 : 1) + 2 * chroma) * static_cast<size_t>(bytes_per_sample());
}

// Tokens may come in any order, and a repeated one overrides the earlier. The first bad token ends
// the parse with a message that quotes it or its value.
Result<Y4mFormat> parse_y4m_header(std::string_view line) {
    // The signature must end at a space or at the end of the line, so a longer word that begins
    // with it is refused. The bare signature passes here and fails below for want of a size.
    if (!line.starts_with(SIGNATURE) || (line.size() > SIGNATURE.size() && line[SIGNATURE.size()] != ' ')) {
        return Failure{"not a YUV4MPEG2 stream (it does not start with \"YUV4MPEG2 \")"};
    }
    Y4mFormat format;
    bool has_width = false, has_height = false;
    std::string_view rest = line.substr(SIGNATURE.size());
    while (!rest.empty()) {
        // Runs of spaces and trailing spaces are skipped, so a token has at least one character
        // and `token[0]` exists.
        const size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest = rest.substr(start);
        const size_t end = rest.find(' ');
        const std::string_view token = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
        const std::string_view value = token.substr(1);
        int64_t number = 0;
        switch (token[0]) {
        case 'W':
        case 'H': {
            const bool is_width = token[0] == 'W';
            if (!parse_int(value, number)) {
                return header_error(std::string(is_width ? "bad width " : "bad height ") + quoted(token));
            }
            const int64_t limit = is_width ? MAX_FRAME_WIDTH : MAX_FRAME_HEIGHT;
            // Checked in 64 bits before the value is narrowed to int32_t.
            if (number < 1 || number > limit) {
                return header_error(std::string(is_width ? "width " : "height ") + std::to_string(number) +
                                    " is outside 1.." + std::to_string(limit));
            }
            (is_width ? format.width : format.height) = static_cast<int32_t>(number);
            (is_width ? has_width : has_height) = true;
            break;
        }
        case 'C':
            if (!apply_colour_space(value, format)) {
                return header_error("unsupported colour space " + quoted(token) +
                                    " (supported: 444, 422, 420, 420jpeg, 420mpeg2, 420paldv, 411, mono, "
                                    "444alpha, and 444pN, 422pN, 420pN, monoN for N = 9..16)");
            }
            break;
        case 'F':
            if (!is_ratio(value)) return header_error("bad frame rate " + quoted(token));
            format.frame_rate = std::string(value);
            break;
        case 'A':
            if (!is_ratio(value)) return header_error("bad aspect ratio " + quoted(token));
            format.aspect = std::string(value);
            break;
        case 'I':
            // The length is tested first, as `value[0]` needs a character: a bare "I" is an error.
            if (value.size() != 1 || std::string_view("ptbm?").find(value[0]) == std::string_view::npos) {
                return header_error("bad interlacing " + quoted(token) + " (the format defines Ip, It, Ib, Im, I?)");
            }
            format.interlace = value[0];
            break;
        case 'X':
            // X tokens with other contents are ignored, and the range then stays Unspecified.
            if (value == "COLORRANGE=FULL") format.range = StreamRange::Full;
            if (value == "COLORRANGE=LIMITED") format.range = StreamRange::Limited;
            break;
        default:
            // Readers ignore tags they do not know.
            break;
        }
    }
    if (!has_width || !has_height) return header_error("no width (W) or no height (H)");
    return format;
}

std::string y4m_header_line(const Y4mFormat& format) {
    // Mixed (Im) is told frame by frame in the FRAME lines, which the output does not carry; and
    // readers such as ffmpeg refuse it. Only the defined values reach a header.
    const char interlace = std::string_view("ptb").find(format.interlace) != std::string_view::npos ? format.interlace
                                                                                                   : '?';
    std::string line = "YUV4MPEG2 W" + std::to_string(format.width) + " H" + std::to_string(format.height) + " F" +
                       format.frame_rate + " I" + std::string(1, interlace) + " A" + format.aspect + " C" +
                       format.colour_space;
    // An Unspecified range writes no token, so a reader of the output finds it as open as it was
    // in the input.
    if (format.range == StreamRange::Limited) line += " XCOLORRANGE=LIMITED";
    if (format.range == StreamRange::Full) line += " XCOLORRANGE=FULL";
    return line + "\n";
}

}  // namespace vistrace
