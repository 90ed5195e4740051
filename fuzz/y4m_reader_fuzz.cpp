// Fuzzes the Y4M input: the stream header, the FRAME lines, the frame data
// and the decoding into host frames. The first byte picks how the codes are
// read (range, matrix, levels); the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/reader_checks.h"
#include "render/conversion/host_conversion.h"
#include "render/media/frame_input.h"
#include "render/media/y4m/y4m_input.h"
#include "render/media/y4m/y4m_reader.h"

namespace {

const std::string SOURCE = "fuzz input";

// Conversions are built for each input: the first byte picks how the codes are read.
Result<HostConversion> conversion_for(uint8_t choice, const Y4mFormat& format) {
    const bool stream_full = format.range == StreamRange::Full;
    const int range_choice = choice % 3;  // the stream's own, limited, full
    PictureFormat picture = picture_format_of(format);
    picture.range = range_choice == 2 || (range_choice == 0 && stream_full) ? ColourRange::Full : ColourRange::Limited;
    picture.matrix = (choice / 3) % 2 == 0 ? ColourMatrix::Bt601 : ColourMatrix::Bt709;
    picture.siting = stream_colour_of(format).siting.value_or(ChromaLocation::Centre);
    const LevelMapping levels = (choice / 6) % 2 == 0 ? LevelMapping::Nominal : LevelMapping::Codes;
    const HostColour host = (choice / 12) % 2 == 0 ? HostColour::Coded : HostColour::Bt601;
    return HostConversion::create(picture, levels, host);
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
    std::optional<HostConversion> conversion;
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
        if (!conversion) {
            Result<HostConversion> built = conversion_for(data[0], format);
            if (!built.ok()) reader_fault("no conversion for a format the reader accepted", built.error());
            conversion.emplace(std::move(built.value()));
        }
        conversion->convert(y4m_planes(conversion->format(), planes), frame);
        check_margins(frame);
    }
    return 0;
}
