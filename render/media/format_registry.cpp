/*
 * Finds the reader or writer for a path by walking two tables and taking the first entry that
 * recognises it. For an input, open_input() first builds a probe, which holds what the name, the
 * file system and the first bytes tell, and the entries judge by that probe without touching the
 * file again. For an output the name alone decides. The order of the input table is part of its
 * logic: narrow entries stand before broad ones, and the last accepts whatever is left.
 */
#include "render/media/format_registry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "render/base/file_extension.h"
#include "render/files/sequence_pattern.h"
#include "render/files/sequence_files.h"
#include "render/media/libav/libav_input.h"
#include "render/media/libav/libav_open_policy.h"
#include "render/media/null_output.h"
#include "render/media/pattern/pattern_input.h"
#include "render/media/png/png_input.h"
#include "render/media/png/png_output.h"
#include "render/media/y4m/y4m_input.h"
#include "render/media/y4m/y4m_output.h"

namespace vistrace {

namespace {

// Turns what a concrete class's open() returned into a result for the base class: an error is
// passed on, and ownership of the opened input moves into the new pointer.
template <typename Opened>
Result<std::unique_ptr<FrameInput>> as_input(Result<std::unique_ptr<Opened>> opened) {
    if (!opened.ok()) return Failure{opened.error()};
    return std::unique_ptr<FrameInput>(std::move(opened.value()));
}

template <typename Opened>
Result<std::unique_ptr<FrameOutput>> as_output(Result<std::unique_ptr<Opened>> opened) {
    if (!opened.ok()) return Failure{opened.error()};
    return std::unique_ptr<FrameOutput>(std::move(opened.value()));
}

Result<std::unique_ptr<FrameInput>> open_png_sequence(const InputRequest& request) {
    Result<SequencePattern> pattern = SequencePattern::parse(request.path);
    if (!pattern.ok()) return Failure{pattern.error()};
    auto input = std::make_unique<PngInput>(std::move(pattern.value()), request.start_number);
    // Tested before open(), so a pattern without files gets this message and not an error about
    // opening one of them.
    if (input->frame_count() == 0) return Failure{request.path + ": no file of the sequence exists"};
    if (Status opened = input->open(); !opened.ok()) return Failure{opened.error()};
    return std::unique_ptr<FrameInput>(std::move(input));
}

// Copies the request's settings for FFmpeg. The sequence stays empty, which suits single files and
// URLs; open_image_sequence() fills it in afterwards.
LibavOpening opening_of(const InputRequest& request) {
    return LibavOpening{.access = request.access,
                        .log_level = request.log_level,
                        .stream = request.stream,
                        .sequence = std::nullopt,
                        .stop = request.stop,
                        .seek_stop = request.seek_stop};
}

Result<std::unique_ptr<FrameInput>> open_libav(const InputRequest& request) {
    return as_input(LibavInput::open(request.path, request.reading, request.decoder_threads, opening_of(request)));
}

// The files of the sequence are found as for PNG; FFmpeg's image2 reads exactly those.
Result<std::unique_ptr<FrameInput>> open_image_sequence(const InputRequest& request) {
    Result<SequencePattern> pattern = SequencePattern::parse(request.path);
    if (!pattern.ok()) return Failure{pattern.error()};
    LibavOpening opening = opening_of(request);
    // Filled in before LibavInput::open(), which gets the path as text and the files found through
    // this field.
    opening.sequence = find_sequence(std::move(pattern.value()), request.start_number);
    if (opening.sequence->count == 0) return Failure{request.path + ": no file of the sequence exists"};
    return as_input(LibavInput::open(request.path, request.reading, request.decoder_threads, opening));
}

// The first match wins, so order matters. "url" stands before the numbered entries because a URL
// may contain a '%' too, and "png-sequence" before "image-sequence", which takes any numbered
// path. "libav" has to stay last, since it accepts everything.
const InputFormat INPUT_FORMATS[] = {
    {"pattern", {}, {}, [](const InputFormat&, const InputProbe& probe) { return probe.path.empty(); },
     [](const InputRequest& request) {
         return as_input(PatternInput::open(request.pattern, request.pattern_width, request.pattern_height,
                                            request.pattern_length, request.reading));
     }},
    // URLs ("file:" names too), through FFmpeg's protocols; others than file: only with --allow-network,
    // which the session checks before anything is opened.
    {"url", {}, {}, [](const InputFormat&, const InputProbe& probe) { return probe.url; }, open_libav},
    {"png-sequence", {".png"}, {},
     [](const InputFormat& format, const InputProbe& probe) {
         return probe.numbered && format.has_extension_of(probe.path);
     },
     open_png_sequence},
    // Other numbered images (JPEG, TIFF, DPX, ...) are FFmpeg's image sequences.
    {"image-sequence", {}, {}, [](const InputFormat&, const InputProbe& probe) { return probe.numbered; },
     open_image_sequence},
    {"png", {".png"}, std::string_view("\x89PNG\r\n\x1a\n", 8),
     [](const InputFormat& format, const InputProbe& probe) {
         // Goes by content alone: a PNG file under another name is taken here, and a .png file
         // with other content falls through to the entries below.
         return probe.regular && probe.starts_with(format.signature);
     },
     [](const InputRequest& request) -> Result<std::unique_ptr<FrameInput>> {
         auto input = std::make_unique<PngInput>(request.path);
         if (Status opened = input->open(); !opened.ok()) return Failure{opened.error()};
         return std::unique_ptr<FrameInput>(std::move(input));
     }},
    // Anything but a regular file (standard input, a FIFO) is read as the Y4M stream a pipe carries.
    {"y4m", {".y4m"}, "YUV4MPEG2 ",
     [](const InputFormat& format, const InputProbe& probe) {
         // The entries above have already taken the empty path, URLs and numbered names, so what
         // is not regular here is standard input, a FIFO or a name that does not exist.
         return !probe.regular || probe.starts_with(format.signature) || format.has_extension_of(probe.path);
     },
     [](const InputRequest& request) { return as_input(Y4mInput::open(request.path, request.reading)); }},
    {"libav", {}, {}, [](const InputFormat&, const InputProbe&) { return true; },
     [](const InputRequest& request) -> Result<std::unique_ptr<FrameInput>> {
         // Opened once beforehand so that an unreadable file is reported with the system's reason.
         // URLs go straight to open_libav(), as they are no files to try.
         if (!std::ifstream(request.path, std::ios::binary)) {
             return Failure{request.path + ": cannot open: " + std::strerror(errno)};
         }
         return open_libav(request);
     }},
};

// The two PNG entries share an extension and are told apart by the Numbered value. The braces
// after the extensions hold names that must match the whole path. The description is what
// output_formats_listed() puts into the error message, so it should read well in a list.
const OutputFormat OUTPUT_FORMATS[] = {
    {"libav", {".mp4", ".mkv", ".mov"}, {}, OutputFormat::Numbered::Either, "a .mp4, .mkv or .mov file",
     [](OutputSet& outputs, const OutputRequest& request, const StreamTraits& traits) {
         return as_output(LibavOutput::open(outputs, request.path, traits, request.codec, request.encoder_threads,
                                            request.log_level));
     }},
    {"png", {".png"}, {}, OutputFormat::Numbered::No, "a .png file",
     [](OutputSet& outputs, const OutputRequest& request, const StreamTraits&) {
         return as_output(PngOutput::open(outputs, request.path));
     }},
    {"png-sequence", {".png"}, {}, OutputFormat::Numbered::Yes, "a numbered .png pattern such as out-%04d.png",
     [](OutputSet& outputs, const OutputRequest& request,
        const StreamTraits&) -> Result<std::unique_ptr<FrameOutput>> {
         Result<SequencePattern> pattern = SequencePattern::parse(request.path);
         if (!pattern.ok()) return Failure{pattern.error()};
         return std::unique_ptr<FrameOutput>(std::make_unique<PngOutput>(outputs, std::move(pattern.value())));
     }},
    {"y4m", {".y4m"}, {"-", "/dev/stdout"}, OutputFormat::Numbered::Either,
     "a .y4m file, - (or /dev/stdout) for Y4M on standard output",
     [](OutputSet& outputs, const OutputRequest& request, const StreamTraits& traits) {
         return as_output(Y4mOutput::open(outputs, request.path, traits, request.y4m_depth));
     }},
    {"null", {}, {"", "/dev/null"}, OutputFormat::Numbered::Either, "/dev/null",
     [](OutputSet&, const OutputRequest&, const StreamTraits&) {
         return Result<std::unique_ptr<FrameOutput>>(std::make_unique<NullOutput>());
     }},
};

// Looks a format up by its exact name and returns a pointer into the table, or null when no entry
// has that name.
template <typename Format>
const Format* named(std::span<const Format> formats, std::string_view name) {
    const auto found = std::find_if(formats.begin(), formats.end(), [&](const Format& f) { return f.name == name; });
    return found == formats.end() ? nullptr : &*found;
}

// An empty list matches nothing, so a format without extensions has to be recognised in another
// way.
bool has_any_extension(const std::vector<std::string_view>& extensions, std::string_view path) {
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](std::string_view extension) { return has_extension(path, extension); });
}

}  // namespace

// Gathers in one go what the input entries ask about, so that the file is opened and read once
// however many entries look at it.
Result<InputProbe> InputProbe::of(const std::string& path) {
    InputProbe probe;
    probe.path = path;
    probe.numbered = SequencePattern::is_pattern(path);
    probe.url = names_protocol(path);
    // These names are not looked up on the disk: a pattern or URL is no file name as it stands,
    // and "-" means standard input.
    if (probe.url || probe.numbered || path.empty() || path == "-") return probe;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return Failure{path + ": is a directory; name a video, Y4M or PNG file, or a numbered image sequence such as " +
                       path + "/%04d.png"};
    }
    // Only a regular file is looked into: what is read from a FIFO is gone.
    probe.regular = std::filesystem::is_regular_file(path, error);
    if (probe.regular) {
        std::ifstream file(path, std::ios::binary);
        char start[16] = {};
        // A file shorter than 16 bytes makes read() fail, but gcount() still tells how many bytes
        // arrived: a 5-byte file leaves 5 bytes in start.
        file.read(start, sizeof start);
        probe.start.assign(start, static_cast<size_t>(file.gcount()));
    }
    return probe;
}

bool InputProbe::starts_with(std::string_view signature) const {
    // An empty signature would equal the empty prefix of any file, so it is ruled out first.
    // substr() cuts to what is there, so a file shorter than the signature compares unequal.
    return !signature.empty() && std::string_view(start).substr(0, signature.size()) == signature;
}

bool InputFormat::has_extension_of(std::string_view path) const { return has_any_extension(extensions, path); }

bool OutputFormat::recognises(std::string_view path) const {
    // A whole name such as "-" or "/dev/null" settles it, whatever the extension; the empty path
    // reaches the null output this way.
    if (std::find(names.begin(), names.end(), path) != names.end()) return true;
    if (!has_any_extension(extensions, path)) return false;
    const bool is_numbered = SequencePattern::is_pattern(path);
    // "out-%04d.png" is numbered, so the entry with Yes takes it and the one with No refuses;
    // "out.png" goes the other way round. Either accepts both.
    return numbered == Numbered::Either || is_numbered == (numbered == Numbered::Yes);
}

// "a, b, c, or d": every output format, for the message about a name none of them writes.
std::string output_formats_listed() {
    std::string listed;
    const std::span<const OutputFormat> formats = output_formats();
    for (size_t i = 0; i < formats.size(); ++i) {
        // No separator comes before the first entry, and the last one gets ", or ": three entries
        // read "a, b, or c".
        if (i > 0) listed += i + 1 == formats.size() ? ", or " : ", ";
        listed += formats[i].described;
    }
    return listed;
}

std::span<const InputFormat> input_formats() { return INPUT_FORMATS; }
std::span<const OutputFormat> output_formats() { return OUTPUT_FORMATS; }

const InputFormat* find_input_format(std::string_view name) { return named(input_formats(), name); }
const OutputFormat* find_output_format(std::string_view name) { return named(output_formats(), name); }

const InputFormat& input_format_of(const InputProbe& probe) {
    for (const InputFormat& format : input_formats()) {
        if (format.recognises(format, probe)) return format;
    }
    // The last entry accepts any probe, so the loop returns before this point; the line keeps the
    // function defined should that entry change.
    return input_formats().back();
}

const OutputFormat* output_format_of(std::string_view path) {
    for (const OutputFormat& format : output_formats()) {
        // The pointer leads into the constant table, so it stays valid and the caller must not
        // delete it.
        if (format.recognises(path)) return &format;
    }
    return nullptr;
}

Result<std::unique_ptr<FrameInput>> open_input(const InputRequest& request) {
    const Result<InputProbe> probe = InputProbe::of(request.path);
    // A directory already fails in the probe, before any entry is asked.
    if (!probe.ok()) return Failure{probe.error()};
    return input_format_of(probe.value()).open(request);
}

Result<std::unique_ptr<FrameOutput>> open_output(OutputSet& outputs, const OutputRequest& request,
                                                 const StreamTraits& traits) {
    const OutputFormat* format = output_format_of(request.path);
    // Unlike inputs, outputs have no entry that takes everything, so an unknown extension ends
    // here with the list of what can be written.
    if (format == nullptr) {
        return Failure{request.path + ": unknown output format; name " + output_formats_listed()};
    }
    return format->open(outputs, request, traits);
}

}  // namespace vistrace
