/*
 * Reads Y4M frames from a file or standard input and converts them for the host. Opening parses
 * the header, settles the colour reading and builds the conversion; after that, frames are either
 * read and converted in one step, or read as raw bytes and converted later by separate converter
 * objects. Both ways share y4m_planes, which finds the planes in a frame's bytes. Jumping to a
 * frame works by computed file offset and needs a file whose size shows that its frames are evenly
 * spaced.
 */
#include "render/media/y4m/y4m_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace vistrace {

namespace {

// Bytes of "FRAME\n", the marker ffmpeg writes before every frame.
constexpr size_t PLAIN_FRAME_MARKER = 6;

// A regular file whose size fits whole frames with plain markers holds that many.
std::optional<int64_t> count_frames(const std::string& path, const Y4mReader& reader) {
    // The count is derived from the size alone. An 8-bit 4:2:0 frame of 1920x1080 takes 3110400 +
    // 6 bytes, and a body that is no multiple of this, as with a cut last frame, gives no count.
    // The error_code overloads report a failing file system call without throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size < reader.header_bytes()) return std::nullopt;
    const uintmax_t per_frame = reader.format().frame_bytes() + PLAIN_FRAME_MARKER;
    const uintmax_t body = size - reader.header_bytes();
    if (body % per_frame != 0) return std::nullopt;
    return static_cast<int64_t>(body / per_frame);
}

}  // namespace

PictureFormat picture_format_of(const Y4mFormat& format) {
    PictureFormat picture;
    picture.width = format.width;
    picture.height = format.height;
    picture.family = format.mono ? ColourFamily::Grey : ColourFamily::Yuv;
    picture.chroma_shift_x = format.chroma_shift_x;
    picture.chroma_shift_y = format.chroma_shift_y;
    picture.bit_depth = format.bit_depth;
    return picture;
}

// An Unspecified range leaves `colour.range` as constructed, and decide_colour receives it so.
StreamColour stream_colour_of(const Y4mFormat& format) {
    StreamColour colour;
    if (format.range == StreamRange::Limited) colour.range = ColourRange::Limited;
    if (format.range == StreamRange::Full) colour.range = ColourRange::Full;
    colour.luma_only = format.mono;
    switch (format.siting) {
        case ChromaSiting::Centred: colour.siting = ChromaLocation::Centre; break;
        case ChromaSiting::LeftCosited:
        // The Cosited layouts have no vertical subsampling, so only their horizontal position
        // counts and Left serves both.
        case ChromaSiting::Cosited: colour.siting = ChromaLocation::Left; break;
        // Cr sits on the upper line of a pair and Cb on the lower; the library takes one siting for both.
        case ChromaSiting::PalDv: colour.siting = ChromaLocation::TopLeft; break;
    }
    return colour;
}

Y4mInput::Y4mInput(std::string name, std::unique_ptr<std::ifstream> file, Y4mReader reader, StreamTraits traits,
                   HostConversion conversion)
    : name_(std::move(name)), file_(std::move(file)), reader_(std::move(reader)), traits_(std::move(traits)),
      conversion_(std::move(conversion)) {}

// The path "-" means standard input. The order matters: the header must be read before the colour
// can be decided, and the conversion is built from the decided colour.
Result<std::unique_ptr<Y4mInput>> Y4mInput::open(const std::string& path, const ColourReading& reading) {
    const bool standard_input = path == "-";
    const std::string name = standard_input ? "standard input" : path;
    // Held on the heap so that the stream's address stays the same when ownership moves into the
    // Y4mInput, whose reader goes on using it. It stays null for standard input, which seek()
    // tests.
    std::unique_ptr<std::ifstream> file;
    if (!standard_input) {
        file = std::make_unique<std::ifstream>(path, std::ios::binary);
        if (!*file) return Failure{path + ": cannot open: " + std::strerror(errno)};
    }
    std::istream& stream = standard_input ? std::cin : *file;
    Result<Y4mReader> reader = Y4mReader::open(stream, name);
    if (!reader.ok()) return Failure{reader.error()};
    const Y4mFormat& format = reader.value().format();
    StreamTraits traits;
    traits.colour = decide_colour(stream_colour_of(format), reading, format.height, ChromaLocation::Centre);
    traits.colour.family_grey = format.mono;
    if (format.mono) traits.colour.host = HostColour::Bt601;
    traits.encoding = YcEncoding{.bit_depth = format.bit_depth, .range = traits.colour.range, .levels = reading.levels};
    traits.width = format.width;
    traits.height = format.height;
    traits.frame_rate = format.frame_rate;
    traits.aspect = format.aspect;
    // A field order given by the caller wins over the header's.
    traits.interlace = reading.field_order.value_or(format.interlace);
    PictureFormat picture = picture_format_of(format);
    // Mixed ('m') and unknown ('?') material is converted as progressive.
    picture.interlaced = traits.interlace == 't' || traits.interlace == 'b';
    if (picture.family == ColourFamily::Yuv) apply_colour(traits.colour, picture);
    // Set separately because grey pictures do not pass through apply_colour.
    picture.range = traits.colour.range;
    Result<HostConversion> conversion = HostConversion::create(picture, reading.levels, traits.colour.host);
    if (!conversion.ok()) return Failure{name + ": " + conversion.error()};
    std::unique_ptr<Y4mInput> input(new Y4mInput(name, std::move(file), std::move(reader.value()), std::move(traits),
                                                 std::move(conversion.value())));
    // Standard input has no size to count from, so its frame count stays empty.
    if (!standard_input) input->frame_count_ = count_frames(path, input->reader_);
    return input;
}

// The planes point into `bytes`, which must outlive them and not be resized while they are in use.
// Too large samples are corrected in place, so the buffer itself changes.
Planes y4m_planes(const PictureFormat& format, std::vector<uint8_t>& bytes) {
    // In 8 and 16 bits every stored value is a valid code. In 10 bits the largest is 1023, and a
    // stored 5000 becomes 1023.
    if (format.bit_depth > 8 && format.bit_depth < 16) {
        // Samples beyond the depth's largest code (a malformed stream) read as that code.
        const auto largest = static_cast<uint16_t>((1 << format.bit_depth) - 1);
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            uint16_t code;
            std::memcpy(&code, bytes.data() + i, 2);
            if (code > largest) std::memcpy(bytes.data() + i, &largest, 2);
        }
    }
    Planes planes;
    const uint8_t* plane = bytes.data();
    for (int32_t p = 0; p < format.plane_count(); ++p) {
        // Rows and planes follow each other without padding. For 1920x1080 in 420p10 the luma
        // stride is 3840 bytes, so the second plane starts at byte 4147200.
        const ptrdiff_t stride = format.plane_width(p) * format.bytes_per_sample();
        planes[static_cast<size_t>(p)] = Plane{plane, stride};
        plane += stride * format.plane_height(p);
    }
    return planes;
}

// False means the stream has ended, and `frame` is then left alone. `planes_` is a buffer reused
// from frame to frame.
Result<bool> Y4mInput::read(HostFrame& frame) {
    Result<bool> got = reader_.read_frame(planes_);
    if (!got.ok() || !got.value()) return got;
    const PictureFormat& format = conversion_.format();
    conversion_.convert(y4m_planes(format, planes_), frame,
                        wanted_rows_ ? wanted_rows_(format.width, format.height) : std::nullopt);
    return true;
}

namespace {

// Owns the bytes of one frame, so it does not depend on the reader's next read.
struct Y4mCodedFrame final : CodedFrame {
    std::vector<uint8_t> bytes;
};

// Has a HostConversion of its own and touches no state of the Y4mInput that made it.
class Y4mConverter final : public FrameConverter {
public:
    explicit Y4mConverter(HostConversion conversion) : conversion_(std::move(conversion)) {}
    Status convert(CodedFrame& coded, HostFrame& frame) override {
        const PictureFormat& format = conversion_.format();
        // The cast is unchecked: `coded` must come from Y4mInput::read_coded.
        conversion_.convert(y4m_planes(format, static_cast<Y4mCodedFrame&>(coded).bytes), frame,
                            wanted(format.width, format.height));
        return Done{};
    }

private:
    HostConversion conversion_;
};

}  // namespace

// Starts from the format of the existing conversion, which already includes the colour decided in
// open(). The row selection is handed over as it stands now; a later change on the input does not
// reach converters made before it.
Result<std::unique_ptr<FrameConverter>> Y4mInput::make_converter() {
    Result<HostConversion> conversion =
        HostConversion::create(conversion_.format(), traits_.colour.levels, traits_.colour.host);
    if (!conversion.ok()) return Failure{name_ + ": " + conversion.error()};
    auto converter = std::make_unique<Y4mConverter>(std::move(conversion.value()));
    converter->convert_only(wanted_rows_);
    return std::unique_ptr<FrameConverter>(std::move(converter));
}

// A null pointer in a successful result marks the end of the stream, as distinct from a failure.
Result<std::unique_ptr<CodedFrame>> Y4mInput::read_coded() {
    auto coded = std::make_unique<Y4mCodedFrame>();
    Result<bool> got = reader_.read_frame(coded->bytes);
    if (!got.ok()) return Failure{got.error()};
    if (!got.value()) return std::unique_ptr<CodedFrame>();
    return std::unique_ptr<CodedFrame>(std::move(coded));
}

// Reads the frame's bytes and leaves them unconverted, which works on standard input too.
Result<bool> Y4mInput::skip() { return reader_.read_frame(planes_); }

// Without a file or a frame count there is no offset to compute, so the base class takes over. A
// number past the end is clamped to the frame count, which puts the position at the end of the
// file.
Status Y4mInput::seek(int64_t number) {
    if (!file_ || !frame_count_) return FrameInput::seek(number);
    const int64_t frame = std::clamp<int64_t>(number, 0, *frame_count_);
    const auto offset = static_cast<std::streamoff>(reader_.header_bytes()) +
                        static_cast<std::streamoff>(frame) *
                            static_cast<std::streamoff>(reader_.format().frame_bytes() + PLAIN_FRAME_MARKER);
    // An earlier read that hit the end leaves the stream in a failed state, in which seekg would
    // do nothing.
    file_->clear();
    if (!file_->seekg(offset)) return Failure{name_ + ": cannot go to frame " + std::to_string(frame)};
    // The reader did not see the jump and has to be told which frame comes next.
    reader_.restart_at(static_cast<int32_t>(frame));
    return Done{};
}

}  // namespace vistrace
