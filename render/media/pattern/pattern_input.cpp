/*
 * Draws the pattern once into picture_ and hands out a copy for each frame read, with next_ as the
 * only playing position. A pattern in host levels is complete after the constructor. A coded one
 * is drawn as tagged codes in open(), which settles its colour as for a stream and converts it
 * into the same picture_, so reading needs no distinction between the two.
 */
#include "render/media/pattern/pattern_input.h"

#include <algorithm>

#include "render/base/fit_frame.h"
#include "render/conversion/host_conversion.h"
#include "render/media/pattern/bt2111_bars.h"

namespace vistrace {

Result<std::unique_ptr<PatternInput>> PatternInput::open(TestPattern pattern, int32_t width, int32_t height,
                                                         int64_t length, const ColourReading& reading) {
    auto input = std::make_unique<PatternInput>(pattern, width, height, length);
    const std::optional<ColourTransfer> transfer = coded_pattern_transfer(pattern);
    // The constructor has already drawn the patterns made in host levels; the coded ones still
    // have an empty drawing step behind them.
    if (!transfer) return input;
    PictureFormat format = bt2111_format(width, height, *transfer);
    const StreamColour tags{format.matrix, format.range, ChromaLocation::Left, format.transfer, format.primaries};
    StreamTraits& traits = input->traits_;
    traits.colour = decide_colour(tags, reading, height, ChromaLocation::Left);
    // Comes before the encoding and the conversion are set up from format, so both follow the
    // decision made with the reading. The codes drawn below depend on the size alone and stay the
    // same.
    apply_colour(traits.colour, format);
    traits.encoding = YcEncoding{.bit_depth = format.bit_depth, .range = format.range, .levels = reading.levels};
    AlignedPlanes codes(format, format.bytes_per_sample(), false);
    draw_bt2111_bars(width, height, codes.planes());
    Result<HostConversion> conversion = HostConversion::create(format, reading.levels, traits.colour.host);
    if (!conversion.ok()) return Failure{input->name_ + ": " + conversion.error()};
    conversion.value().convert(codes.readable(), input->picture_);
    return input;
}

PatternInput::PatternInput(TestPattern pattern, int32_t width, int32_t height, int64_t length)
    : name_("built-in pattern " + std::string(TEST_PATTERN_NAMES[static_cast<size_t>(pattern)])),
      picture_(HostFrame::with_margin(width, height)), length_(length) {
    // Leaves picture_ undrawn for a coded pattern, which is why those have to be made through
    // open().
    draw_test_pattern(pattern, picture_);
    traits_.width = width;
    traits_.height = height;
}

Result<bool> PatternInput::read(HostFrame& frame) {
    if (next_ >= length_) return false;
    fit_frame(frame, picture_.width(), picture_.height());
    frame.copy_picture_from(picture_.data(), picture_.stride());
    ++next_;
    return true;
}

Result<bool> PatternInput::skip() {
    if (next_ >= length_) return false;
    ++next_;
    return true;
}

// With a length of 10, a seek to 25 stops at 10, where read() returns false, and -3 goes to 0. The
// length must not be negative, since clamp needs ordered bounds.
Status PatternInput::seek(int64_t number) {
    next_ = std::clamp<int64_t>(number, 0, length_);
    return Done{};
}

}  // namespace vistrace
