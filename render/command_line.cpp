/*
 * Turns the arguments into RenderOptions, or into an exit code when the run ends here. CLI11
 * writes simple values straight into the options and leaves the rest as text in local strings.
 * Once the parse has succeeded, those strings are checked and converted one after another, and the
 * first bad one is reported on standard error with EXIT_USAGE. The test pattern's name and size go
 * through the same conversion whether they were given or defaulted.
 */
#include "render/command_line.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "host/filter_table.h"
#include "render/frame_limits.h"
#include "vistrace_version.h"

using namespace vistrace;

namespace {

constexpr const char* DESCRIPTION =
    "Runs the vistrace plug-in (the \"vadi\" waveform monitor and vectorscope) through the emulated host on\n"
    "every frame of a video and writes the monitor.\n\n"
    "INPUT is a Y4M file, - for Y4M on standard input (ffmpeg ... -f yuv4mpegpipe -), a PNG file, or a\n"
    "numbered PNG sequence such as frames/%04d.png. Without INPUT a built-in test pattern is rendered.\n"
    "The output's name picks its format: a .png file (one frame), a numbered .png pattern (one file per\n"
    "frame, numbered by frame), a .y4m file, or - for Y4M on standard output.\n\n"
    "Example: ffmpeg -i clip.mp4 -f yuv4mpegpipe - | vistrace-render - --vectorscope -o - | ffmpeg -i - out.mp4";

// Splits at the first lower-case 'x' and needs each side to be a whole number: "720x576" gives 720
// and 576, while "720x", "720X576" and "720x576x2" are refused. The outputs may already be written
// when it returns false, so use them only after true.
bool parse_size(const std::string& text, int32_t& width, int32_t& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars skips no spaces and takes no plus sign, but it does read a minus, so the lower
    // bounds below are what refuse negative sizes. Comparing the end pointers catches trailing
    // characters such as "720ax576".
    const auto [w_end, w_error] = std::from_chars(begin, begin + x, width);
    const auto [h_end, h_error] = std::from_chars(begin + x + 1, end, height);
    return w_error == std::errc() && h_error == std::errc() && w_end == begin + x && h_end == end && width >= 1 &&
           height >= 1 && width <= MAX_FRAME_WIDTH && height <= MAX_FRAME_HEIGHT;
}

}  // namespace

bool has_extension(std::string_view path, std::string_view extension) {
    // A path that is nothing but the extension, such as ".png", does not count. This return also
    // keeps the subtraction below from wrapping round for shorter paths.
    if (path.size() <= extension.size()) return false;
    const std::string_view end = path.substr(path.size() - extension.size());
    for (size_t i = 0; i < end.size(); ++i) {
        // tolower is undefined for negative values other than EOF, and a plain char can be
        // negative for non-ASCII bytes, hence the casts.
        if (std::tolower(static_cast<unsigned char>(end[i])) != std::tolower(static_cast<unsigned char>(extension[i]))) {
            return false;
        }
    }
    return true;
}

namespace {

// Used by both the --pattern help and its error message, so the two list the same names.
std::string pattern_choices() {
    std::string choices;
    for (const std::string_view name : TEST_PATTERN_NAMES) choices += (choices.empty() ? "" : ", ") + std::string(name);
    return choices;
}

}  // namespace

// Works in three stages: declare the options, parse them with the checks that need CLI11's counts,
// then convert the texts. The options hold references to `options` and to locals of this function,
// so those must be declared before them and stay alive until the parse is over.
std::variant<RenderOptions, int> parse_command_line(int argc, const char* const* argv) {
    RenderOptions options;
    CLI::App app{DESCRIPTION, "vistrace-render"};
    app.get_formatter()->column_width(34);
    app.set_version_flag("--version", "vistrace-render " VISTRACE_VERSION "\n" VISTRACE_COPYRIGHT,
                         "print the version and exit");

    // The initial values are the defaults in the form a user would type them, which lets
    // capture_default_str show them in the help. An empty `frames` stands for "not given".
    std::string pattern_name = "bars75", size = "720x576", frames, range = "auto", matrix = "bt601", levels = "nominal";
    app.add_option("input", options.input, "Y4M file, - for standard input, PNG file or numbered PNG sequence");
    app.add_option("-o,--output", options.output, "output: .png file, numbered .png pattern, .y4m file or -")
        ->required();
    app.add_option("--frames", frames, "frames to render, counted from 0: N, A-B or A- (default: all)");
    app.add_flag("-q,--quiet", options.quiet, "no progress line on standard error");

    const char* input_group = "Input";
    CLI::Option* pattern_option =
        app.add_option("--pattern", pattern_name, "built-in pattern when no INPUT is given: " + pattern_choices())
            ->capture_default_str()
            ->group(input_group);
    CLI::Option* size_option =
        app.add_option("--size", size, "size of the built-in pattern, WxH")->capture_default_str()->group(input_group);
    // The field is 64 bits wide; the check keeps the length between 1 and the largest 32-bit
    // number.
    CLI::Option* length_option =
        app.add_option("--length", options.pattern_length, "frames of the built-in pattern")
            ->check(CLI::Range(int64_t{1}, int64_t{INT32_MAX}))
            ->capture_default_str()
            ->group(input_group);
    app.add_option("--range", range,
                   "colour range of Y4M input: auto (the stream's XCOLORRANGE, limited when absent), limited, full")
        ->check(CLI::IsMember({"auto", "limited", "full"}))
        ->capture_default_str()
        ->group(input_group);
    app.add_option("--matrix", matrix, "YCbCr matrix of Y4M input: bt601 or bt709 (converted to the host's BT.601)")
        ->check(CLI::IsMember({"bt601", "bt709"}))
        ->capture_default_str()
        ->group(input_group);
    app.add_option("--levels", levels,
                   "Y4M input levels: nominal maps black..white and the full colour swing onto the host's 0..4096 "
                   "and +-2048; codes hands the codes over unexpanded (8-bit code x 16), for the CCIR 601 lines")
        ->check(CLI::IsMember({"nominal", "codes"}))
        ->capture_default_str()
        ->group(input_group);
    // Kept as text so the strict conversion after the parse can refuse it with its own message.
    // The option's count tells "not given" apart from an explicit 0.
    std::string start_number;
    CLI::Option* start_option =
        app.add_option("--start-number", start_number,
                       "first number of an input PNG sequence, 0 to 2147483647 (default: 0, or 1 when there is "
                       "no file 0)")
            ->group(input_group);
    app.add_option("--y4m-depth", options.y4m_depth, "bits per sample of Y4M output, 4:4:4: 8 or 16")
        ->check(CLI::IsMember({8, 16}))
        ->capture_default_str()
        ->group("Output");

    const char* qc_group = "QC report";
    std::string stats_format;
    CLI::Option* stats_option =
        app.add_option("--stats", options.stats,
                       "figures of each output frame's measured lines, per component: min, max, mean, share "
                       "outside the legal levels (those of --levels, for every input), count outside the nominal "
                       "range; to FILE or - for standard output")
            ->type_name("FILE|-")
            ->group(qc_group);
    // needs() refuses --stats-format without --stats. The string stays empty when the option is
    // absent, and the file's name then decides the format.
    app.add_option("--stats-format", stats_format, "jsonl (one JSON object per frame) or csv (default: csv for a "
                                                   ".csv FILE, else jsonl)")
        ->check(CLI::IsMember({"jsonl", "csv"}))
        ->needs(stats_option)
        ->group(qc_group);
    app.add_flag("--summary", options.summary,
                 "print a table of the whole run's figures and its frames most outside the legal levels on "
                 "standard error at the end")
        ->group(qc_group);
    app.add_flag("--side-by-side", options.side_by_side,
                 "write the picture with the measured lines marked (the position display) and the monitor beside "
                 "it; with --vertical the monitor goes below")
        ->group(qc_group);

    add_setting_options(app, *GetFilterTable(), options.settings);

    try {
        // The checks that follow stay inside this try block, so the ValidationErrors they throw
        // are reported in the same way as CLI11's own.
        app.parse(argc, argv);
        // An empty value is a mistake (an unset shell variable), never a choice.
        for (const CLI::Option* option : app.get_options()) {
            // Options that were not given have no results to look at, and a plain flag takes no
            // value, so both are passed over.
            if (option->count() == 0 || option->get_type_size_min() == 0) continue;
            for (const std::string& value : option->results()) {
                if (value.empty()) {
                    throw CLI::ValidationError(option->get_positional() ? "INPUT" : option->get_name(),
                                               "an empty value names nothing");
                }
            }
        }
        // The count is tested, not the value: "--size 720x576" beside an INPUT is refused even
        // though it equals the default.
        if (!options.input.empty()) {
            for (const CLI::Option* option : {pattern_option, size_option, length_option}) {
                if (option->count() > 0) {
                    throw CLI::ValidationError(option->get_name(), "applies only to the built-in pattern, not to " +
                                                                       options.input);
                }
            }
        }
    } catch (const CLI::CallForHelp& e) {
        // The help and version exceptions derive from ParseError, so their handlers must stand
        // before that one. app.exit prints the text and returns 0 for both.
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Reports the mistake under the program's own prefix and returns EXIT_USAGE instead of
        // CLI11's own error code.
        std::fprintf(stderr, "vistrace-render: %s\nRun vistrace-render --help for the options.\n", e.what());
        return EXIT_USAGE;
    }

    const std::optional<TestPattern> pattern = test_pattern_named(pattern_name);
    if (!pattern) {
        std::fprintf(stderr, "vistrace-render: --pattern %s: not one of %s\n", pattern_name.c_str(),
                     pattern_choices().c_str());
        return EXIT_USAGE;
    }
    options.pattern = *pattern;
    // Also runs on the default text, so the pattern size in the options comes from `size` and not
    // from the struct's initial values.
    if (!parse_size(size, options.pattern_width, options.pattern_height)) {
        std::fprintf(stderr, "vistrace-render: --size %s: expected WxH, each from 1 to %d\n", size.c_str(),
                     MAX_FRAME_WIDTH);
        return EXIT_USAGE;
    }
    // An explicit empty value was already refused after the parse, so empty here means the option
    // was left out and options.frames keeps its default.
    if (!frames.empty()) {
        Result<FrameRange> parsed = parse_frame_range(frames);
        if (!parsed.ok()) {
            std::fprintf(stderr, "vistrace-render: %s\n", parsed.error().c_str());
            return EXIT_USAGE;
        }
        options.frames = parsed.value();
    }
    if (start_option->count() > 0) {
        int64_t number = 0;
        // With 64 bits, 2147483648 is still read and then refused by the range test, and a number
        // too long even for that sets `error`. "12a" stops at the 'a', so `end` falls short of the
        // text's end.
        const auto [end, error] = std::from_chars(start_number.data(), start_number.data() + start_number.size(), number);
        if (error != std::errc() || end != start_number.data() + start_number.size() || number < 0 ||
            number > INT32_MAX) {
            std::fprintf(stderr, "vistrace-render: --start-number %s: expected a number from 0 to %d\n",
                         start_number.c_str(), INT32_MAX);
            return EXIT_USAGE;
        }
        options.start_number = number;
    }
    // Only the choices that differ from the default are assigned; "auto", "bt601" and "nominal"
    // leave options.reading as it was constructed. IsMember has already refused other words.
    if (range == "limited") options.reading.range = ColourRange::Limited;
    if (range == "full") options.reading.range = ColourRange::Full;
    if (matrix == "bt709") options.reading.matrix = ColourMatrix::Bt709;
    if (levels == "codes") options.reading.levels = LevelMapping::Codes;
    const bool csv_name = has_extension(options.stats, ".csv");
    // An explicit --stats-format wins over the name: "--stats out.csv --stats-format jsonl"
    // selects JSON Lines. Without it, "out.CSV" selects csv and "-" selects jsonl.
    options.stats_format = stats_format_named(stats_format.empty() ? (csv_name ? "csv" : "jsonl") : stats_format)
                               .value_or(StatsFormat::JsonLines);
    return options;
}
