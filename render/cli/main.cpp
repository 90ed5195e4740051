// vistrace-render: runs the vistrace plug-in through the emulated host on
// Y4M streams, PNG images or built-in test patterns and writes the monitor
// as PNG files or a Y4M stream.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "emuhost/emulated_host.h"
#include "host/filter_table.h"
#include "render/base/printable_text.h"
#include "render/cli/command_line.h"
#include "render/cli/stop_signals.h"
#include "render/compose/side_by_side.h"
#include "render/files/alias_check.h"
#include "render/files/output_set.h"
#include "render/media/libav/libav_input.h"
#include "render/media/libav/libav_open_policy.h"
#include "render/media/libav/libav_output.h"
#include "render/media/null_output.h"
#include "render/media/pattern/pattern_input.h"
#include "render/media/png/png_input.h"
#include "render/media/png/png_output.h"
#include "render/media/y4m/y4m_input.h"
#include "render/media/y4m/y4m_output.h"
#include "render/pipeline/render_loop.h"
#include "render/pipeline/threaded_input.h"
#include "render/pipeline/threaded_output.h"
#include "render/qc/band_report.h"
#include "render/qc/run_summary.h"
#include "render/qc/stats_writer.h"
#include "render/session/band_geometry.h"

using namespace vistrace;

namespace {

bool starts_with(const std::string& path, std::string_view signature) {
    std::ifstream file(path, std::ios::binary);
    char start[16] = {};
    return file.read(start, static_cast<std::streamsize>(signature.size())) &&
           std::memcmp(start, signature.data(), signature.size()) == 0;
}

bool starts_like_png(const std::string& path) { return starts_with(path, std::string_view("\x89PNG\r\n\x1a\n", 8)); }

// Threads converting into host frames, beside the reader, the plug-in and the writer.
int32_t conversion_threads(int32_t total) {
    const int32_t all = total > 0 ? total : static_cast<int32_t>(std::thread::hardware_concurrency());
    return std::clamp(all / 6, 1, 3);
}

// Threads of the decoder and of the encoder: half the total, at most four (more frame threads
// only delay the first frame and hold more frames), 1 keeping everything on one thread.
int32_t library_threads(int32_t total) {
    const int32_t all = total > 0 ? total : static_cast<int32_t>(std::thread::hardware_concurrency());
    return std::clamp(all / 2, 1, 4);
}

LibavLogLevel libav_log_level(const RenderOptions& options) {
    return options.quiet ? LibavLogLevel::None : options.verbose ? LibavLogLevel::Raw : LibavLogLevel::Messages;
}

Result<std::unique_ptr<FrameInput>> open_input(const RenderOptions& options) {
    if (options.input.empty()) {
        return std::unique_ptr<FrameInput>(std::make_unique<PatternInput>(
            options.pattern, options.pattern_width, options.pattern_height, options.pattern_length));
    }
    const bool sequence = SequencePattern::is_pattern(options.input);
    // A URL, or a numbered name of other images (JPEG, TIFF, DPX, ...): FFmpeg's protocols and image sequences.
    if (names_protocol(options.input) || (sequence && !has_extension(options.input, ".png"))) {
        std::optional<SequenceFiles> files;
        if (sequence && !names_protocol(options.input)) {
            Result<SequencePattern> pattern = SequencePattern::parse(options.input);
            if (!pattern.ok()) return Failure{pattern.error()};
            files = find_sequence(std::move(pattern.value()), options.start_number);
            if (files->count == 0) return Failure{options.input + ": no file of the sequence exists"};
        }
        Result<std::unique_ptr<LibavInput>> input =
            LibavInput::open(options.input, options.reading, library_threads(options.threads), options.access,
                             libav_log_level(options), options.stream, std::move(files));
        if (!input.ok()) return Failure{input.error()};
        return std::unique_ptr<FrameInput>(std::move(input.value()));
    }
    if (sequence) {
        Result<SequencePattern> pattern = SequencePattern::parse(options.input);
        if (!pattern.ok()) return Failure{pattern.error()};
        auto input = std::make_unique<PngInput>(std::move(pattern.value()), options.start_number);
        if (input->frame_count() == 0) return Failure{options.input + ": no file of the sequence exists"};
        return std::unique_ptr<FrameInput>(std::move(input));
    }
    std::error_code error;
    if (options.input != "-" && std::filesystem::is_directory(options.input, error)) {
        return Failure{options.input + ": is a directory; name a Y4M or PNG file, or a numbered PNG sequence such "
                                       "as " + options.input + "/%04d.png"};
    }
    // Only a regular file is looked into first: what is read from a FIFO is gone.
    if (options.input != "-" && std::filesystem::is_regular_file(options.input, error) &&
        starts_like_png(options.input)) {
        return std::unique_ptr<FrameInput>(std::make_unique<PngInput>(options.input));
    }
    // Anything but a regular file (standard input, a FIFO) is read as the Y4M stream a pipe carries.
    const bool regular = std::filesystem::is_regular_file(options.input, error);
    if (!regular || starts_with(options.input, "YUV4MPEG2 ") || has_extension(options.input, ".y4m")) {
        Result<std::unique_ptr<Y4mInput>> input = Y4mInput::open(options.input, options.reading);
        if (!input.ok()) return Failure{input.error()};
        return std::unique_ptr<FrameInput>(std::move(input.value()));
    }
    if (!std::ifstream(options.input, std::ios::binary)) {
        return Failure{options.input + ": cannot open: " + std::strerror(errno)};
    }
    Result<std::unique_ptr<LibavInput>> input =
        LibavInput::open(options.input, options.reading, library_threads(options.threads), options.access,
                         libav_log_level(options), options.stream);
    if (!input.ok()) return Failure{input.error()};
    return std::unique_ptr<FrameInput>(std::move(input.value()));
}

Result<std::unique_ptr<FrameOutput>> open_output(OutputSet& outputs, const RenderOptions& options,
                                                 const StreamTraits& traits) {
    const std::string& path = options.output;
    if (path.empty() || path == "/dev/null") return std::unique_ptr<FrameOutput>(std::make_unique<NullOutput>());
    if (has_extension(path, ".png")) {
        if (!SequencePattern::is_pattern(path)) {
            Result<std::unique_ptr<PngOutput>> output = PngOutput::open(outputs, path);
            if (!output.ok()) return Failure{output.error()};
            return std::unique_ptr<FrameOutput>(std::move(output.value()));
        }
        Result<SequencePattern> pattern = SequencePattern::parse(path);
        if (!pattern.ok()) return Failure{pattern.error()};
        return std::unique_ptr<FrameOutput>(std::make_unique<PngOutput>(outputs, std::move(pattern.value())));
    }
    if (path == "-" || has_extension(path, ".y4m")) {
        Result<std::unique_ptr<Y4mOutput>> output = Y4mOutput::open(outputs, path, traits, options.y4m_depth);
        if (!output.ok()) return Failure{output.error()};
        return std::unique_ptr<FrameOutput>(std::move(output.value()));
    }
    if (LibavOutput::writes(path)) {
        const VideoCodec codec = options.codec == "ffv1" ? VideoCodec::Ffv1 : VideoCodec::H264;
        Result<std::unique_ptr<LibavOutput>> output =
            LibavOutput::open(outputs, path, traits, codec, library_threads(options.threads), libav_log_level(options));
        if (!output.ok()) return Failure{output.error()};
        return std::unique_ptr<FrameOutput>(std::move(output.value()));
    }
    // The command line refused every other name already.
    return Failure{output_format_problem(path, options.codec)};
}

// The number of frames the run will write, where known.
std::optional<int64_t> frames_to_render(const FrameInput& input, const FrameRange& frames) {
    const std::optional<int64_t> count = input.frame_count();
    if (!count) return std::nullopt;
    const int64_t end = frames.last ? std::min<int64_t>(int64_t{*frames.last} + 1, *count) : *count;
    return std::max<int64_t>(0, end - frames.first);
}

// A standard descriptor the run was started without is taken by /dev/null,
// opened the wrong way round, so no file opened later gets its number (and
// is written as "standard output"), and using it fails as it would have.
void hold_closed_standard_descriptors() {
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != descriptor) ::close(held);
    }
}

// One line on standard error, names in it escaped (printable_text).
void say(const std::string& line) { std::fprintf(stderr, "vistrace-render: %s\n", printable_text(line).c_str()); }

int fail(const std::string& message, int exit_code = EXIT_RENDER_FAILED) {
    say(message);
    return exit_code;
}

// Every input file and every output file of the run, or the first output that
// would be the same file as another. Nothing is opened for writing.
Result<AliasCheck> check_aliases(const RenderOptions& options, const FrameInput& input) {
    AliasCheck aliases;
    if (options.input == "-") {
        Status added = aliases.add_input("-", "standard input");
        if (!added.ok()) return Failure{added.error()};
    }
    for (const std::string& path : input.files()) {
        Status added = aliases.add_input(path, "input " + path);
        if (!added.ok()) return Failure{added.error()};
    }
    const std::string output_label = "-o " + options.output;
    if (SequencePattern::is_pattern(options.output)) {
        Result<SequencePattern> pattern = SequencePattern::parse(options.output);
        if (pattern.ok()) {
            std::optional<int64_t> last = options.frames.last;
            if (const std::optional<int64_t> count = input.frame_count()) {
                last = std::min<int64_t>(last.value_or(*count - 1), *count - 1);
            }
            aliases.add_output_pattern(pattern.value(), output_label, options.frames.first, last);
        }
    } else if (!options.output.empty() && options.output != "/dev/null") {
        Status added = aliases.add_output(options.output, output_label);
        if (!added.ok()) return Failure{added.error()};
    }
    if (!options.stats.empty()) {
        Status added = aliases.add_output(options.stats, "--stats " + options.stats);
        if (!added.ok()) return Failure{added.error()};
    }
    return aliases;
}

int stopped() {
    const int signal_number = stop_signal();
    fail(stopped_message(signal_number));
    return 128 + signal_number;
}

// A reader downstream that stopped reading (`-o - | head`) ends the run as it ends other command-line
// tools: quietly, with the status of a process that SIGPIPE ended; the temporaries go.
int failed(OutputSet& outputs, const std::string& message) {
    if (!outputs.reader_gone()) return fail(message);
    outputs.abandon();
    return EXIT_READER_GONE;
}

int stopped(OutputSet& outputs) {
    outputs.abandon();
    return stopped();
}

// The output's threads end before its files go.
int stopped(OutputSet& outputs, std::unique_ptr<FrameOutput>& output) {
    output.reset();
    return stopped(outputs);
}

}  // namespace

int main(int argc, char** argv) {
    hold_closed_standard_descriptors();
    std::ios::sync_with_stdio(false);
    // A closed pipe downstream is reported as a write error, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    install_stop_signals();

    std::variant<RenderOptions, int> parsed = parse_command_line(argc, argv);
    if (const int* exit_code = std::get_if<int>(&parsed)) return *exit_code;
    const RenderOptions& options = std::get<RenderOptions>(parsed);

    Result<std::unique_ptr<FrameInput>> input = open_input(options);
    // Opening a FIFO waits for its writer; a stop signal ends that wait.
    if (!input.ok()) return stop_signal() ? stopped() : fail(input.error());
    const Result<AliasCheck> aliases = check_aliases(options, *input.value());
    if (!aliases.ok()) return fail(aliases.error());
    if (const Status distinct = aliases.value().check(); !distinct.ok()) return fail(distinct.error(), EXIT_USAGE);
    // Files a playlist names as it is read are checked as they are opened.
    input.value()->refuse_files(
        [&checked = aliases.value()](const std::string& path) { return checked.check_input(path, "input " + path); });
    const StreamTraits& traits = input.value()->traits();
    const std::string notice = colour_notice(traits.colour);
    if (!notice.empty()) say(input.value()->name() + ": " + notice);
    if (!options.quiet && !options.input.empty()) {
        say(input.value()->name() + ": " + colour_summary(traits.colour));
    }
    EmulatedHost host(GetFilterTable());
    apply_settings(options.settings, host);
    // The band is in the frame's pixels: checked before anything is made, where the size is known already.
    if (traits.width > 0 && !options.every_line) {
        const Status band = check_band(host, options.band_given, traits.width, traits.height);
        if (!band.ok()) return fail(band.error(), EXIT_USAGE);
    }

    // Outputs take their names only when all of them are complete; until then,
    // and whatever ends the run, only temporaries exist.
    OutputSet outputs;
    for (const NamedFile& file : aliases.value().inputs()) outputs.add_input(file.identity, file.label);
    Result<std::unique_ptr<FrameOutput>> output = open_output(outputs, options, traits);
    if (!output.ok()) return stop_signal() ? stopped(outputs) : fail(output.error());
    if (options.threads != 1) {
        // Reading and writing run beside the plug-in, a few frames ahead and behind.
        constexpr size_t PIPELINE_FRAMES = 3;
        input.value() =
            std::make_unique<ThreadedInput>(std::move(input.value()), conversion_threads(options.threads), PIPELINE_FRAMES);
        if (!options.output.empty() && options.output != "/dev/null") {
            output.value() = std::make_unique<ThreadedOutput>(std::move(output.value()),
                                                              conversion_threads(options.threads), PIPELINE_FRAMES);
        }
    }
    std::unique_ptr<StatsWriter> stats;
    if (!options.stats.empty()) {
        Result<std::unique_ptr<StatsWriter>> opened =
            StatsWriter::open(outputs, options.stats, options.stats_format, options.reading.levels);
        if (!opened.ok()) return stop_signal() ? stopped(outputs, output.value()) : fail(opened.error());
        stats = std::move(opened.value());
        const bool rgb = traits.colour.family_rgb;
        stats->set_colour(StatsColour{rgb ? "rgb" : std::string(colour_matrix_name(traits.colour.matrix)),
                                      rgb ? "full" : std::string(colour_range_name(traits.colour.range)),
                                      std::string(host_colour_name(traits.colour.host))});
    }
    std::optional<RunSummary> summary;
    if (options.summary) summary.emplace(options.reading.levels);

    host.init();
    FrameOutput* destination = output.value().get();
    BandGeometry geometry(host, options.band_given, options.every_line);
    std::vector<FrameTap*> taps{&geometry};
    std::optional<SideBySideOutput> side_by_side;
    if (options.side_by_side) {
        side_by_side.emplace(*destination, host);
        destination = &*side_by_side;
    }
    std::optional<BandReport> report;
    if (stats || summary) {
        report.emplace(host, options.reading.levels, stats.get(), summary ? &*summary : nullptr);
        taps.push_back(&*report);
    }
    Progress progress(progress_wanted(options.quiet), frames_to_render(*input.value(), options.frames));
    const Result<int64_t> rendered =
        render_frames(*input.value(), *destination, host, options.frames, progress, taps);
    host.exit();
    progress.finish();
    if (stop_signal()) return stopped(outputs, output.value());
    if (!rendered.ok()) return failed(outputs, rendered.error());
    const Status finished = destination->finish();
    if (!finished.ok()) return stop_signal() ? stopped(outputs, output.value()) : failed(outputs, finished.error());
    if (stats) {
        const Status written = stats->finish();
        if (!written.ok()) return stop_signal() ? stopped(outputs, output.value()) : failed(outputs, written.error());
    }
    if (stop_signal()) return stopped(outputs, output.value());
    const Status committed = outputs.commit();
    if (!committed.ok()) return failed(outputs, committed.error());
    // Frames asked for past the end of the material: say what the run did render.
    const int64_t last_rendered = int64_t{options.frames.first} + rendered.value() - 1;
    if (options.frames.last && last_rendered < *options.frames.last) {
        say("notice: " + input.value()->name() + " ends before frame " + std::to_string(*options.frames.last) +
            "; rendered frames " + std::to_string(options.frames.first) + " to " + std::to_string(last_rendered) +
            " (" + std::to_string(rendered.value()) + " in all)");
    }
    if (const std::string warning = input.value()->warning(); !warning.empty()) {
        say("warning: " + warning);
    }
    if (summary) std::fputs(summary->table().c_str(), stderr);
    return 0;
}
