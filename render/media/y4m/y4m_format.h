#pragma once
// The stream header of a YUV4MPEG2 (Y4M) stream, as ffmpeg writes it with
// `-f yuv4mpegpipe`: geometry, chroma layout, bit depth and colour range.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "render/base/result.h"

namespace vistrace {

// Where the chroma samples of a subsampled plane sit relative to the luma grid.
enum class ChromaSiting {
    Centred,     // between the luma samples in both directions (420, 420jpeg, 420pN)
    LeftCosited, // on the left luma column, vertically between the rows (420mpeg2)
    Cosited,     // on the left luma column of every row (422, 411)
    PalDv,       // on the left column; Cr on the upper row of each pair, Cb on the lower (420paldv)
};

enum class StreamRange { Unspecified, Limited, Full };

struct Y4mFormat {
    int32_t width = 0;
    int32_t height = 0;
    // Chroma subsampling as powers of two: 4:2:0 is 1, 1; 4:2:2 is 1, 0; 4:1:1 is 2, 0.
    // A header without a C tag is 4:2:0 with the chroma centred (420jpeg).
    int32_t chroma_shift_x = 1;
    int32_t chroma_shift_y = 1;
    ChromaSiting siting = ChromaSiting::Centred;
    bool mono = false;   // a luma plane only
    bool alpha = false;  // a fourth, full-size plane follows the chroma (444alpha); it is skipped
    int32_t bit_depth = 8;  // 8, or 9..16 in little-endian 16-bit words
    StreamRange range = StreamRange::Unspecified;
    std::string colour_space = "420jpeg";  // the C tag as written
    std::string frame_rate = "25:1";       // the F tag, passed on to the output
    std::string aspect = "0:0";            // the A tag
    char interlace = '?';                  // the I tag: p, t, b, m (mixed) or ? (unknown)

    int32_t chroma_width() const { return mono ? 0 : (width + (1 << chroma_shift_x) - 1) >> chroma_shift_x; }
    int32_t chroma_height() const { return mono ? 0 : (height + (1 << chroma_shift_y) - 1) >> chroma_shift_y; }
    int32_t bytes_per_sample() const { return bit_depth > 8 ? 2 : 1; }
    // Bytes of one frame's planes, without its FRAME line.
    size_t frame_bytes() const;
};

// Longest header or FRAME line accepted, its newline not counted; anything
// longer is not a Y4M stream.
inline constexpr size_t MAX_Y4M_LINE = 4096;

// Parses the stream header line (without its newline). Errors say what is wrong.
Result<Y4mFormat> parse_y4m_header(std::string_view line);

// The header line of a stream with `format`, newline included.
std::string y4m_header_line(const Y4mFormat& format);

}  // namespace vistrace
