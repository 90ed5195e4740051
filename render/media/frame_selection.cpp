/*
 * Turns the two ends of a --frames selection into frame numbers of one input. Each end goes
 * through number_of(), which asks the input for times and its timecode clock for timecodes, and
 * the range is checked once both are numbers.
 */
#include "render/media/frame_selection.h"

#include <limits>
#include <string>

namespace vistrace {

namespace {

// A plain number passes unchanged and needs nothing of the input. An input without a clock refuses
// every timecode, and its message then leaves out the format.
Result<int32_t> number_of(const FramePosition& position, const FrameInput& input, const std::string& text) {
    if (const int32_t* number = std::get_if<int32_t>(&position)) return *number;
    int64_t number = 0;
    if (const Seconds* seconds = std::get_if<Seconds>(&position)) {
        number = input.frame_at_seconds(seconds->value);
    } else {
        const std::string& timecode = std::get<Timecode>(position).text;
        const std::optional<TimecodeClock> clock = input.timecode_clock();
        const std::optional<int64_t> found = clock ? clock->number_of(timecode) : std::nullopt;
        if (!found) {
            return Failure{"--frames " + text + ": " + timecode + " is no timecode of " + input.name() +
                           (clock ? " (HH:MM:SS:FF at " + std::to_string(clock->frames_per_second()) +
                                        " frames a second" + (clock->drop_frame() ? ", drop-frame)" : ")")
                                  : "")};
        }
        if (*found < 0) {
            return Failure{"--frames " + text + ": " + timecode + " comes before the first frame of " + input.name() +
                           ", " + clock->text(0)};
        }
        number = *found;
    }
    // Times and timecodes are worked out in 64 bits, so one beyond the range's 32-bit numbers is
    // refused here and not wrapped.
    if (number > std::numeric_limits<int32_t>::max()) return Failure{"--frames " + text + ": too far into the material"};
    return static_cast<int32_t>(number);
}

}  // namespace

Result<FrameRange> resolve_frame_range(const FrameSelection& selection, const FrameInput& input) {
    Result<int32_t> first = number_of(selection.first, input, selection.text);
    if (!first.ok()) return Failure{first.error()};
    if (selection.single) return FrameRange{first.value(), first.value()};
    // An open end stays empty, as the material's length may be unknown.
    if (!selection.last) return FrameRange{first.value(), std::nullopt};
    Result<int32_t> last = number_of(*selection.last, input, selection.text);
    if (!last.ok()) return Failure{last.error()};
    // Equal ends pass and select one frame.
    if (last.value() < first.value()) {
        return Failure{"--frames " + selection.text + ": the last frame (" + std::to_string(last.value()) +
                       ") comes before the first (" + std::to_string(first.value()) + ")"};
    }
    return FrameRange{first.value(), last.value()};
}

}  // namespace vistrace
