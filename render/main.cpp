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
#include "render/output/alias_check.h"
#include "render/command_line/band_geometry.h"
#include "render/qc/band_report.h"
#include "render/command_line/command_line.h"
#include "render/input/libav_input.h"
#include "render/output/libav_output.h"
#include "render/output/null_output.h"
#include "render/output/output_set.h"
#include "render/pipeline/threaded_input.h"
#include "render/pipeline/threaded_output.h"
#include "render/input/pattern_input.h"
#include "render/input/png_input.h"
#include "render/output/png_output.h"
#include "render/pipeline/render_loop.h"
#include "render/qc/qc_report_json.h"
#include "render/qc/qc_tap.h"
#include "render/qc/run_summary.h"
#include "render/qc/side_by_side.h"
#include "render/pipeline/stop_signals.h"
#include "render/qc/stats_writer.h"
#include "render/input/y4m_input.h"
#include "render/output/y4m_output.h"
#include "vistrace_version.h"

using namespace vistrace;

namespace {

// Compares the first bytes of the file with the signature, which must fit the 16-byte buffer. A
// file that cannot be opened or is shorter than the signature gives false.
bool starts_with(const std::string& path, std::string_view signature) {
    std::ifstream file(path, std::ios::binary);
    char start[16] = {};
    return file.read(start, static_cast<std::streamsize>(signature.size())) &&
           std::memcmp(start, signature.data(), signature.size()) == 0;
}

bool starts_like_png(const std::string& path) { return starts_with(path, std::string_view("\x89PNG\r\n\x1a\n", 8)); }

// Threads converting into host frames, beside the reader, the plug-in and the writer.
int32_t conversion_threads(int32_t total) {
    // hardware_concurrency() may return 0 when the count is unknown; the clamp below still gives
    // one thread then.
    const int32_t all = total > 0 ? total : static_cast<int32_t>(std::thread::hardware_concurrency());
    // A total of 4 gives 0, raised to 1; 12 gives 2; from 18 upwards it stays at 3.
    return std::clamp(all / 6, 1, 3);
}

// Threads of the decoder and of the encoder: half the total, at most four (more frame threads
// only delay the first frame and hold more frames), 1 keeping everything on one thread.
int32_t library_threads(int32_t total) {
    const int32_t all = total > 0 ? total : static_cast<int32_t>(std::thread::hardware_concurrency());
    // A total of 1 gives 0, raised to 1; 6 gives 3; from 8 upwards it stays at 4.
    return std::clamp(all / 2, 1, 4);
}

// Picks the reader by a chain of tests whose order matters: the built-in pattern, numbered names,
// then what the file system and the first bytes of the file say. LibavInput comes last and takes
// the regular files that no earlier test claimed.
Result<std::unique_ptr<FrameInput>> open_input(const RenderOptions& options) {
    if (options.input.empty()) {
        return std::unique_ptr<FrameInput>(std::make_unique<PatternInput>(
            options.pattern, options.pattern_width, options.pattern_height, options.pattern_length));
    }
    const bool sequence = SequencePattern::is_pattern(options.input);
    if (sequence && !has_extension(options.input, ".png")) {
        // Other numbered images (JPEG, TIFF, DPX, ...) are FFmpeg's image sequences.
        Result<std::unique_ptr<LibavInput>> input =
            LibavInput::open(options.input, options.reading, library_threads(options.threads));
        if (!input.ok()) return Failure{input.error()};
        return std::unique_ptr<FrameInput>(std::move(input.value()));
    }
    if (sequence) {
        Result<SequencePattern> pattern = SequencePattern::parse(options.input);
        if (!pattern.ok()) return Failure{pattern.error()};
        auto input = std::make_unique<PngInput>(std::move(pattern.value()), options.start_number);
        // A known count of zero ends the run here, with a message that names the pattern; an
        // unknown count compares unequal to 0 and passes.
        if (input->frame_count() == 0) return Failure{options.input + ": no file of the sequence exists"};
        return std::unique_ptr<FrameInput>(std::move(input));
    }
    std::error_code error;
    // The overload with an error_code does not throw: a name that does not exist gives false and
    // goes on to the tests below.
    if (options.input != "-" && std::filesystem::is_directory(options.input, error)) {
        return Failure{options.input + ": is a directory; name a Y4M or PNG file, or a numbered PNG sequence such "
                                       "as " + options.input + "/%04d.png"};
    }
    // Only a regular file is looked into first: what is read from a FIFO is gone.
    if (options.input != "-" && std::filesystem::is_regular_file(options.input, error) &&
        starts_like_png(options.input)) {
        // The first bytes decide, not the extension, so a PNG file under another name is still
        // read as PNG.
        return std::unique_ptr<FrameInput>(std::make_unique<PngInput>(options.input));
    }
    // Anything but a regular file (standard input, a FIFO) is read as the Y4M stream a pipe carries.
    const bool regular = std::filesystem::is_regular_file(options.input, error);
    // A name that does not exist is not a regular file either, so it also goes to Y4mInput::open()
    // and fails or succeeds there. For regular files the signature or the extension is enough.
    if (!regular || starts_with(options.input, "YUV4MPEG2 ") || has_extension(options.input, ".y4m")) {
        Result<std::unique_ptr<Y4mInput>> input = Y4mInput::open(options.input, options.reading);
        if (!input.ok()) return Failure{input.error()};
        return std::unique_ptr<FrameInput>(std::move(input.value()));
    }
    // Opened once just to learn whether it can be, so that an unreadable file is reported with the
    // system's reason before LibavInput gets the name.
    if (!std::ifstream(options.input, std::ios::binary)) {
        return Failure{options.input + ": cannot open: " + std::strerror(errno)};
    }
    Result<std::unique_ptr<LibavInput>> input =
        LibavInput::open(options.input, options.reading, library_threads(options.threads));
    if (!input.ok()) return Failure{input.error()};
    return std::unique_ptr<FrameInput>(std::move(input.value()));
}

// Chooses the writer from the output's name alone, without looking at what exists under it. The
// writers that make files get the OutputSet, which commits them together at the end of main().
Result<std::unique_ptr<FrameOutput>> open_output(OutputSet& outputs, const RenderOptions& options,
                                                 const StreamTraits& traits) {
    const std::string& path = options.output;
    // With no output named the frames are still rendered, so statistics, summary and verdict work
    // without writing a picture.
    if (path.empty() || path == "/dev/null") return std::unique_ptr<FrameOutput>(std::make_unique<NullOutput>());
    if (has_extension(path, ".png")) {
        // Without a '%' the name stands for a single PNG file; with one, each frame number gets a
        // file of its own.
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
        // Any codec name other than "ffv1" ends up as H.264 here, so a new codec needs its own
        // case.
        const VideoCodec codec = options.codec == "ffv1" ? VideoCodec::Ffv1 : VideoCodec::H264;
        Result<std::unique_ptr<LibavOutput>> output =
            LibavOutput::open(outputs, path, traits, codec, library_threads(options.threads));
        if (!output.ok()) return Failure{output.error()};
        return std::unique_ptr<FrameOutput>(std::move(output.value()));
    }
    return Failure{path + ": unknown output format; name a .mp4, .mkv or .mov file, a .png file, a numbered .png "
                          "pattern such as out-%04d.png, a .y4m file, - for Y4M on standard output, or /dev/null"};
}

// The number of frames the run will write, where known.
std::optional<int64_t> frames_to_render(const FrameInput& input, const FrameRange& frames) {
    const std::optional<int64_t> count = input.frame_count();
    if (!count) return std::nullopt;
    // The last frame is inclusive, hence the + 1, and it is widened to 64 bits first so that the
    // largest 32-bit number does not overflow. With 100 frames in the material and the range 10 to
    // 19, end is 20 and the result 10; without a last frame it is 90.
    const int64_t end = frames.last ? std::min<int64_t>(int64_t{*frames.last} + 1, *count) : *count;
    // A range that starts past the end, such as frame 120 of 100, would give -20 and counts as 0.
    return std::max<int64_t>(0, end - frames.first);
}

// A standard descriptor the run was started without is taken by /dev/null,
// opened the wrong way round, so no file opened later gets its number (and
// is written as "standard output"), and using it fails as it would have.
void hold_closed_standard_descriptors() {
    // open() returns the lowest free number, so going upwards from 0 makes each /dev/null land on
    // the very descriptor just found closed.
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // F_GETFD changes nothing and fails with EBADF on a closed descriptor; one that is open,
        // or that fails for another reason, is left as it is.
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != descriptor) ::close(held);
    }
}

// Prints the message and hands back the exit code, so that a caller in main() can report and
// return in one statement.
int fail(const std::string& message, int exit_code = EXIT_RENDER_FAILED) {
    std::fprintf(stderr, "vistrace-render: %s\n", message.c_str());
    return exit_code;
}

// Every input file and every output file of the run, or the first output that
// would be the same file as another. Nothing is opened for writing.
Result<AliasCheck> check_aliases(const RenderOptions& options, const FrameInput& input) {
    AliasCheck aliases;
    // Standard input is not among the input's files(), so it is added by hand.
    if (options.input == "-") {
        Status added = aliases.add_input("-", "standard input");
        if (!added.ok()) return Failure{added.error()};
    }
    for (const std::string& path : input.files()) {
        Status added = aliases.add_input(path, "input " + path);
        if (!added.ok()) return Failure{added.error()};
    }
    // The labels repeat the option as the user gave it, so that a message about two names for one
    // file can point at both.
    const std::string output_label = "-o " + options.output;
    if (SequencePattern::is_pattern(options.output)) {
        Result<SequencePattern> pattern = SequencePattern::parse(options.output);
        // A pattern that does not parse is passed over without an error; for a .png name
        // open_output() parses it again and reports the failure.
        if (pattern.ok()) {
            std::optional<int64_t> last = options.frames.last;
            if (const std::optional<int64_t> count = input.frame_count()) {
                // The pattern is checked just for the numbers that can be written: with 100 frames
                // in the material, a last frame of 500 or none at all becomes 99. When the count
                // is unknown, the last frame stays as given and may be absent.
                last = std::min<int64_t>(last.value_or(*count - 1), *count - 1);
            }
            aliases.add_output_pattern(pattern.value(), output_label, options.frames.first, last);
        }
    } else if (!options.output.empty() && options.output != "/dev/null") {
        // A missing output name and /dev/null were left out above, since neither can replace a
        // file of the run.
        Status added = aliases.add_output(options.output, output_label);
        if (!added.ok()) return Failure{added.error()};
    }
    if (!options.stats.empty()) {
        Status added = aliases.add_output(options.stats, "--stats " + options.stats);
        if (!added.ok()) return Failure{added.error()};
    }
    if (!options.report.empty()) {
        Status added = aliases.add_output(options.report, "--report " + options.report);
        if (!added.ok()) return Failure{added.error()};
    }
    return aliases;
}

// Ends a run that was interrupted, with the exit code a shell gives for a process killed by that
// signal: 130 for SIGINT, which is 2.
int stopped() {
    const int signal_number = stop_signal();
    fail(stopped_message(signal_number));
    return 128 + signal_number;
}

int stopped(OutputSet& outputs) {
    // The outputs are given up before the message is printed, and nothing is committed on this
    // path.
    outputs.abandon();
    return stopped();
}

// The stream as the run read it, for the QC report.
QcStream qc_stream(const FrameInput& input, const LevelMapping levels) {
    const StreamTraits& traits = input.traits();
    QcStream stream;
    stream.input = input.name();
    stream.width = traits.width;
    stream.height = traits.height;
    stream.frame_rate = traits.frame_rate;
    stream.bit_depth = traits.encoding.bit_depth;
    const bool rgb = traits.colour.family_rgb;
    // For an RGB stream the matrix and range fields of the traits are not consulted: it is
    // reported as "rgb" and "full".
    stream.matrix = rgb ? "rgb" : std::string(colour_matrix_name(traits.colour.matrix));
    stream.range = rgb ? "full" : std::string(colour_range_name(traits.colour.range));
    stream.levels = level_mapping_name(levels);
    stream.host_colour = host_colour_name(traits.colour.host);
    return stream;
}

// The output's threads end before its files go.
int stopped(OutputSet& outputs, std::unique_ptr<FrameOutput>& output) {
    output.reset();
    return stopped(outputs);
}

}  // namespace

// Runs in a fixed order: open the input, check names and settings, open the outputs under
// temporary names, render, finish each output, then commit them together. A failure before the
// commit returns early and leaves no output under its final name. A stop signal is looked at
// between the long steps and takes precedence over an error, because an interrupted call may
// itself have failed on account of the signal.
int main(int argc, char** argv) {
    // Has to come before anything that opens a file, or that file could already have taken the
    // number of a closed standard descriptor.
    hold_closed_standard_descriptors();
    // Must be called before the first input or output on the standard streams; a later call has no
    // dependable effect.
    std::ios::sync_with_stdio(false);
    // A closed pipe downstream is reported as a write error, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    // Installed before the input is opened, since that step can already block.
    install_stop_signals();

    std::variant<RenderOptions, int> parsed = parse_command_line(argc, argv);
    // A plain int means that the command line has settled the run, and it is the exit code.
    if (const int* exit_code = std::get_if<int>(&parsed)) return *exit_code;
    // Refers into parsed, which therefore has to stay alive and unchanged until main() returns.
    const RenderOptions& options = std::get<RenderOptions>(parsed);

    Result<std::unique_ptr<FrameInput>> input = open_input(options);
    // Opening a FIFO waits for its writer; a stop signal ends that wait.
    if (!input.ok()) return stop_signal() ? stopped() : fail(input.error());
    std::optional<QcRun> qc_run;
    if (options.verdict) {
        // Looked up before any output is opened, so a wrong limits name ends the run as a usage
        // error without leaving a trace.
        Result<QcLimits> limits = limits_named(options.limits);
        if (!limits.ok()) return fail(limits.error(), EXIT_USAGE);
        // The clock takes its rate from the input's traits, so the input has to be open by now.
        qc_run.emplace(std::move(limits.value()), FrameClock(input.value()->traits().frame_rate));
    }
    // Compared before any output is opened. A name that cannot be examined is a failed run, while
    // two names for one file are a usage error, hence the different exit codes.
    const Result<AliasCheck> aliases = check_aliases(options, *input.value());
    if (!aliases.ok()) return fail(aliases.error());
    if (const Status distinct = aliases.value().check(); !distinct.ok()) return fail(distinct.error(), EXIT_USAGE);
    // This reference is used long after the input has been moved into a ThreadedInput, so that
    // wrapper has to keep the original input alive.
    const StreamTraits& traits = input.value()->traits();
    const std::string notice = colour_notice(traits.colour);
    // The notice is printed even in a quiet run; the summary below is left out then, and also for
    // the built-in patterns.
    if (!notice.empty()) std::fprintf(stderr, "vistrace-render: %s: %s\n", input.value()->name().c_str(), notice.c_str());
    if (!options.quiet && !options.input.empty()) {
        std::fprintf(stderr, "vistrace-render: %s: %s\n", input.value()->name().c_str(),
                     colour_summary(traits.colour).c_str());
    }
    EmulatedHost host(GetFilterTable());
    // The settings go in before check_band(), which is given the host and so judges the band as
    // the user set it.
    apply_settings(options.settings, host);
    // The band is in the frame's pixels: checked before anything is made, where the size is known already.
    if (traits.width > 0 && !options.every_line) {
        const Status band = check_band(host, options.band_given, traits.width, traits.height);
        if (!band.ok()) return fail(band.error(), EXIT_USAGE);
    }

    // Outputs take their names only when all of them are complete; until then,
    // and whatever ends the run, only temporaries exist.
    OutputSet outputs;
    // Passes on the identities that the alias check has already worked out, so that the set knows
    // which files belong to the input.
    for (const NamedFile& file : aliases.value().inputs()) outputs.add_input(file.identity, file.label);
    Result<std::unique_ptr<FrameOutput>> output = open_output(outputs, options, traits);
    // From here on a stop also has to abandon the set; once an output is open, the overload that
    // ends its threads first is used.
    if (!output.ok()) return stop_signal() ? stopped(outputs) : fail(output.error());
    if (options.threads != 1) {
        // Reading and writing run beside the plug-in, a few frames ahead and behind.
        constexpr size_t PIPELINE_FRAMES = 3;
        // A thread count of 1 skips this block, and reading, rendering and writing take turns on
        // one thread. The wrapper takes over the opened input, and later calls through input reach
        // it by way of the wrapper.
        input.value() =
            std::make_unique<ThreadedInput>(std::move(input.value()), conversion_threads(options.threads), PIPELINE_FRAMES);
        // A null output gains nothing from threads of its own, so it stays unwrapped.
        if (!options.output.empty() && options.output != "/dev/null") {
            output.value() = std::make_unique<ThreadedOutput>(std::move(output.value()),
                                                              conversion_threads(options.threads), PIPELINE_FRAMES);
        }
    }
    std::unique_ptr<StatsWriter> stats;
    if (!options.stats.empty()) {
        // Opened before rendering, so a name that cannot be written fails at once and not after
        // the last frame.
        Result<std::unique_ptr<StatsWriter>> opened =
            StatsWriter::open(outputs, options.stats, options.stats_format, options.reading.levels);
        if (!opened.ok()) return stop_signal() ? stopped(outputs, output.value()) : fail(opened.error());
        stats = std::move(opened.value());
        const bool rgb = traits.colour.family_rgb;
        // Uses the same naming as qc_stream(), "rgb" and "full" for RGB streams, so the statistics
        // and the QC report agree.
        stats->set_colour(StatsColour{rgb ? "rgb" : std::string(colour_matrix_name(traits.colour.matrix)),
                                      rgb ? "full" : std::string(colour_range_name(traits.colour.range)),
                                      std::string(host_colour_name(traits.colour.host))});
    }
    std::optional<RunSummary> summary;
    if (options.summary) summary.emplace(options.reading.levels);
    OutputTarget* report_file = nullptr;
    if (!options.report.empty()) {
        // The report is written after the last frame, but its file is opened now so that a bad
        // name does not cost a whole run. The pointer belongs to outputs.
        Result<OutputTarget*> opened = outputs.open(options.report, "--report " + options.report);
        if (!opened.ok()) return stop_signal() ? stopped(outputs, output.value()) : fail(opened.error());
        if (opened.value()->stream() == nullptr) return fail(opened.value()->write_error().message);
        report_file = opened.value();
    }

    // Paired with host.exit() below; nothing between the two may return from main().
    host.init();
    // A plain pointer that does not own: output keeps the writer, and the side-by-side view may
    // step in front of it.
    FrameOutput* destination = output.value().get();
    BandGeometry geometry(host, options.band_given, options.every_line);
    // The taps are pointers to objects local to main(), so these must outlive render_frames(). The
    // optional ones join after the geometry.
    std::vector<FrameTap*> taps{&geometry};
    std::optional<SideBySideOutput> side_by_side;
    if (options.side_by_side) {
        // Takes the writer opened above as its target before destination is pointed at itself; in
        // the other order it would refer to itself.
        side_by_side.emplace(*destination, host);
        destination = &*side_by_side;
    }
    std::optional<BandReport> report;
    if (stats || summary) {
        // One BandReport serves both consumers; whichever was not asked for is passed as a null
        // pointer.
        report.emplace(host, options.reading.levels, stats.get(), summary ? &*summary : nullptr);
        taps.push_back(&*report);
    }
    std::optional<QcTap> qc_tap;
    if (qc_run) {
        // The picture as the plug-in is handed it: in the stream's matrix, or converted into BT.601.
        const ColourMatrix matrix =
            traits.colour.host == HostColour::Coded ? traits.colour.matrix : ColourMatrix::Bt601;
        // Shares qc_run with the code after the loop, which draws the verdict from what the tap
        // has gathered.
        qc_tap.emplace(host, options.qc_area, signal_scale(traits.encoding, matrix), *qc_run);
        taps.push_back(&*qc_tap);
    }
    // The total is cut to the material: frames 0 to 499 of a 100-frame input count as 100. It is
    // absent when the input does not know its length.
    Progress progress(progress_wanted(options.quiet), frames_to_render(*input.value(), options.frames));
    const Result<int64_t> rendered =
        render_frames(*input.value(), *destination, host, options.frames, progress, taps);
    // Called before the result is looked at, so the host is closed after a failed or stopped run
    // too.
    host.exit();
    progress.finish();
    if (stop_signal()) return stopped(outputs, output.value());
    if (!rendered.ok()) return fail(rendered.error());
    // Goes through destination and not output, so that a side-by-side view in front of the writer
    // is finished as well.
    const Status finished = destination->finish();
    if (!finished.ok()) return stop_signal() ? stopped(outputs, output.value()) : fail(finished.error());
    if (stats) {
        const Status written = stats->finish();
        if (!written.ok()) return stop_signal() ? stopped(outputs, output.value()) : fail(written.error());
    }
    std::optional<QcReport> qc_report;
    if (qc_run) {
        // qc_tap exists whenever qc_run does, as both depend on the same option, so it can be used
        // without a test.
        qc_report = qc_run->report(qc_stream(*input.value(), options.reading.levels), qc_tap->settings(),
                                   "vistrace-render " VISTRACE_VERSION);
    }
    if (report_file != nullptr) {
        const std::string text = qc_report_text(*qc_report);
        // A count below the full size means a failed write; returning here keeps the other outputs
        // from being committed as well.
        if (std::fwrite(text.data(), 1, text.size(), report_file->stream()) != text.size()) {
            const Failure error = report_file->write_error();
            return stop_signal() ? stopped(outputs, output.value()) : fail(error.message);
        }
    }
    // The last look at the stop signal: after the commit the files have their final names, and the
    // run goes on to its normal end.
    if (stop_signal()) return stopped(outputs, output.value());
    const Status committed = outputs.commit();
    if (!committed.ok()) return fail(committed.error());
    // Frames asked for past the end of the material: say what the run did render.
    const int64_t last_rendered = int64_t{options.frames.first} + rendered.value() - 1;
    if (options.frames.last && last_rendered < *options.frames.last) {
        std::fprintf(stderr, "vistrace-render: notice: %s ends before frame %d; rendered frames %d to %lld (%lld in all)\n",
                     input.value()->name().c_str(), *options.frames.last, options.frames.first,
                     static_cast<long long>(last_rendered), static_cast<long long>(rendered.value()));
    }
    if (const std::string warning = input.value()->warning(); !warning.empty()) {
        std::fprintf(stderr, "vistrace-render: warning: %s\n", warning.c_str());
    }
    // The table and the verdict go to standard error, because standard output may be carrying the
    // Y4M stream.
    if (summary) std::fputs(summary->table().c_str(), stderr);
    if (qc_report) {
        std::fputs(verdict_text(*qc_report).c_str(), stderr);
        // A failed verdict changes just the exit code; the outputs are already committed and stay.
        if (!qc_report->passed) return EXIT_CHECK_FAILED;
    }
    return 0;
}
