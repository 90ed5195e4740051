// Fuzzes the Y4M input: the stream header, the FRAME lines, the frame data
// and the decoding into host frames. The first byte picks how the codes are
// read (range, matrix, levels); the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz/reader_checks.h"
#include "render/frame_input.h"
#include "render/planar_decoder.h"
#include "render/y4m_reader.h"

namespace {

const std::string SOURCE = "fuzz input";

YcEncoding encoding_for(uint8_t choice, const Y4mFormat& format) {
    YcEncoding encoding;
    encoding.bit_depth = format.bit_depth;
    const bool stream_full = format.range == StreamRange::Full;
    const int range_choice = choice % 3;  // the stream's own, limited, full
    encoding.range = range_choice == 2 || (range_choice == 0 && stream_full) ? ColourRange::Full
                                                                                : ColourRange::Limited;
    encoding.matrix = (choice / 3) % 2 == 0 ? ColourMatrix::Bt601 : ColourMatrix::Bt709;
    encoding.levels = (choice / 6) % 2 == 0 ? LevelMapping::Nominal : LevelMapping::Codes;
    return encoding;
}

// A decoder's level tables cost more than most inputs (a million entries at
// 16 bits with subsampled chroma); they depend only on the format and the
// encoding, so decoders are kept for the inputs that follow.
PlanarDecoder& decoder_for(const Y4mFormat& format, const YcEncoding& encoding) {
    using Key = std::tuple<int32_t, int32_t, int32_t, int32_t, ChromaSiting, bool, bool, int32_t, ColourRange,
                           ColourMatrix, LevelMapping>;
    static std::map<Key, PlanarDecoder> decoders;
    const Key key{format.width,  format.height,     format.chroma_shift_x, format.chroma_shift_y,
                  format.siting, format.mono,       format.alpha,          format.bit_depth,
                  encoding.range, encoding.matrix, encoding.levels};
    if (decoders.size() > 256) decoders.clear();
    return decoders.try_emplace(key, format, encoding).first->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    Result<Y4mReader> opened = Y4mReader::open(stream, SOURCE);
    if (!opened.ok()) {
        check_message(opened.error(), SOURCE + ": ");
        return 0;
    }
    Y4mReader& reader = opened.value();
    const Y4mFormat& format = reader.format();
    PlanarDecoder* decoder = nullptr;
    std::vector<uint8_t> planes;
    HostFrame frame;
    for (;;) {
        Result<bool> got = reader.read_frame(planes);
        if (!got.ok()) {
            check_message(got.error(), SOURCE + ": frame " + std::to_string(reader.frames_read()) + ": ");
            break;
        }
        if (!got.value()) break;
        if (planes.size() != format.frame_bytes()) reader_fault("frame of the wrong size", "");
        if (decoder == nullptr) decoder = &decoder_for(format, encoding_for(data[0], format));
        fit_frame(frame, format.width, format.height);
        decoder->decode(planes.data(), frame);
        check_margins(frame);
    }
    return 0;
}
