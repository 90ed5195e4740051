#pragma once
// The formats the renderer reads and writes, one record each: its name, the
// extensions it goes by, how it is recognised and how it is opened. An input
// or an output takes the first format of its list that recognises it; a
// format is also found by its name or by an extension.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/base/result.h"
#include "render/base/stop_token.h"
#include "render/conversion/colour_choice.h"
#include "render/files/output_set.h"
#include "render/media/frame_input.h"
#include "render/media/frame_output.h"
#include "render/media/input_access.h"
#include "render/media/libav/libav_log.h"
#include "render/media/libav/libav_output.h"
#include "render/media/pattern/test_patterns.h"
#include "render/media/stream_traits.h"

namespace vistrace {

// Everything an input format may need to open its input.
struct InputRequest {
    std::string path;  // empty for the built-in pattern, "-" for Y4M on standard input
    ColourReading reading;
    std::optional<int64_t> start_number;  // of a numbered image sequence
    TestPattern pattern = TestPattern::Bars75;
    int32_t pattern_width = 720, pattern_height = 576;
    int64_t pattern_length = 1;
    int32_t decoder_threads = 1;  // FFmpeg's decoder's own
    InputAccess access;           // what FFmpeg's libraries may open beyond the input itself
    LibavLogLevel log_level = LibavLogLevel::Messages;
    int32_t stream = -1;          // the video stream FFmpeg's libraries decode; -1 for their choice
    StopToken stop;               // ends a wait for a slow source (a FIFO's writer, a network read)
    StopToken seek_stop;          // gives up a seek whose frame did not come yet (a viewer asked for another)
};

// What an input's format is recognised by, found once before any format opens it.
struct InputProbe {
    std::string path;
    bool numbered = false;  // a numbered sequence pattern such as frames/%04d.png
    bool url = false;       // a name with a protocol (http://, tcp:, file:, ...)
    bool regular = false;   // a regular file; anything else (standard input, a FIFO) is not looked into
    std::string start;      // the first bytes of a regular file

    // Refuses a directory, which no format reads.
    static Result<InputProbe> of(const std::string& path);
    bool starts_with(std::string_view signature) const;
};

struct InputFormat {
    std::string_view name;
    std::vector<std::string_view> extensions;  // with the dot, matched in any case; none for FFmpeg's any
    std::string_view signature;                // the bytes a file of the format starts with, if it has them
    bool (*recognises)(const InputFormat& format, const InputProbe& probe);
    Result<std::unique_ptr<FrameInput>> (*open)(const InputRequest& request);

    bool has_extension_of(std::string_view path) const;
};

// Everything an output format may need to open its output.
struct OutputRequest {
    std::string path;  // "-" for Y4M on standard output; empty or /dev/null for none
    int32_t y4m_depth = 8;
    VideoCodec codec = VideoCodec::H264;
    int32_t encoder_threads = 1;  // FFmpeg's encoder's own
    LibavLogLevel log_level = LibavLogLevel::Messages;
};

struct OutputFormat {
    std::string_view name;
    std::vector<std::string_view> extensions;  // with the dot, matched in any case
    std::vector<std::string_view> names;       // whole paths the format takes ("-", "/dev/null")
    // Whether a numbered pattern such as out-%04d.png is this format's, a plain name, or either.
    enum class Numbered { No, Yes, Either } numbered = Numbered::Either;
    std::string_view described;  // how the list of formats in a message names it
    Result<std::unique_ptr<FrameOutput>> (*open)(OutputSet& outputs, const OutputRequest& request,
                                                 const StreamTraits& traits);

    bool recognises(std::string_view path) const;
};

// In the order they are tried.
std::span<const InputFormat> input_formats();
std::span<const OutputFormat> output_formats();

// The format of that name, or null.
const InputFormat* find_input_format(std::string_view name);
const OutputFormat* find_output_format(std::string_view name);
// The format that reads `probe`'s input (every input has one: FFmpeg's libraries try what no other reads).
const InputFormat& input_format_of(const InputProbe& probe);
// The format that writes `path`, by its extension or its whole name; null when none does.
const OutputFormat* output_format_of(std::string_view path);

// "a, b, c, or d": every output format, for a message about a name none of them writes.
std::string output_formats_listed();

// The input of `request`, in the format that recognises it.
Result<std::unique_ptr<FrameInput>> open_input(const InputRequest& request);
// The output of `request`, in the format that recognises its path.
Result<std::unique_ptr<FrameOutput>> open_output(OutputSet& outputs, const OutputRequest& request,
                                                 const StreamTraits& traits);

}  // namespace vistrace
