/*
 * Turns the arguments into a RenderJob, or into an exit code when there is nothing to run. CLI11
 * writes parsed values either straight into the job or into local strings, and once parsing has
 * succeeded those strings are checked and translated into the job's enums and numbers. Rules that
 * span several options come after the parse because they depend on which options were typed, not
 * on their values. A job file takes a shortcut: it replaces the whole job and skips the
 * translation. Messages go to standard error, and a rejected command line ends with EXIT_USAGE.
 */
#include "render/cli/command_line.h"

#include <charconv>
#include <cstdio>

#include "render/base/file_extension.h"
#include "render/base/frame_limits.h"
#include "render/base/printable_text.h"
#include "render/cli/setting_options.h"
#include "render/session/open_media.h"
#include "vistrace_version.h"

namespace vistrace {

namespace {

// Head of the --help text, handed to CLI11 as the app's description. The 75% figure for the CCIR
// 601 lines is 16 + 0.75 * (235 - 16) = 180.25, so it has to be worked out again if the black or
// white code changes.
constexpr const char* DESCRIPTION =
    "Runs the vistrace plug-in (the \"vadi\" waveform monitor and vectorscope) through the emulated host on\n"
    "every frame of a video and writes the monitor.\n\n"
    "INPUT is any video file FFmpeg's libraries read (mp4, mov, mkv, mxf, avi, ...), a Y4M file, - for\n"
    "Y4M on standard input, a PNG file, or a numbered image sequence such as frames/%04d.png. Without INPUT a\n"
    "built-in test pattern is rendered. Colour matrix, range and chroma siting come from the stream.\n"
    "The output's name picks its format: .mp4, .mkv or .mov (H.264 4:2:0, or --codec ffv1), a .png file\n"
    "(one frame), a numbered .png pattern (one file per frame, numbered by frame), a .y4m file, - for Y4M on\n"
    "standard output, or /dev/null for none.\n\n"
    "The waveform's graticule: grey lines at 0% (the bottom of the level axis), 50% and 100% of full scale\n"
    "(host levels 0, 2048 and 4095; RGB 0, 128 and 255) and one at 75%; with --ccir601 three lines in its\n"
    "place: black (code 16), white (235) and 75% of black to white (180.25). --guides adds two dashed lines\n"
    "at --guide1 and --guide2. The vectorscope: the Cb and Cr axes, two dashed guide lines (a column at\n"
    "--guide1, a row at --guide2), a grey hexagon through the six fully saturated colours and target marks\n"
    "where 75% bars land.\n\n"
    "Exit status: 0 done; 1 the run failed (nothing written); 2 a bad command line; 3 the input was\n"
    "damaged (frames corrupt, missing or cut off): every frame that decoded was rendered and the outputs\n"
    "kept, and warnings name the frames; 141 a reader downstream went away; 128+N stopped by signal N.\n\n"
    "Example: vistrace-render clip.mp4 --vectorscope -o scope.mp4";

// Reads "WxH" with a lowercase x, and accepts it when both numbers use up their whole side and lie
// within the frame limits. "720x576" gives 720 and 576, while "720x", "720x576x2" and "720 x576"
// give false. Either output may already have been written when it returns false, so a caller must
// not use them then.
bool parse_size(const std::string& text, int32_t& width, int32_t& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // The first number may run no further than the x and the second starts just after it.
    // from_chars skips no spaces and takes no plus sign, and it reports an empty side or a number
    // too large for int32_t as an error.
    const auto [w_end, w_error] = std::from_chars(begin, begin + x, width);
    const auto [h_end, h_error] = std::from_chars(begin + x + 1, end, height);
    // The end pointers catch trailing characters, which from_chars does not treat as an error: for
    // "720x576p" it stops at the p and h_end differs from end. The lower bound of 1 rejects zero
    // and negative sizes, which from_chars does parse.
    return w_error == std::errc() && h_error == std::errc() && w_end == begin + x && h_end == end && width >= 1 &&
           height >= 1 && width <= MAX_FRAME_WIDTH && height <= MAX_FRAME_HEIGHT;
}

}  // namespace

namespace {

// Joins the names of TEST_PATTERN_NAMES with ", " for both the help of --pattern and the error
// about an unknown pattern, so the two lists cannot drift apart.
std::string pattern_choices() {
    std::string choices;
    for (const std::string_view name : TEST_PATTERN_NAMES) choices += (choices.empty() ? "" : ", ") + std::string(name);
    return choices;
}

// Settings given on the command line that the chosen layout does not read.
void warn_about_ignored_settings(const CLI::App& app, const SettingValues& settings) {
    // The layout is judged from the final check values. The rules below combine these three flags,
    // and one command line can set off several warnings: --vectorscope with --rgb and --channels
    // gives two.
    const bool vectorscope = settings.checks[CHECK_VECTORSCOPE], vertical = settings.checks[CHECK_VERTICAL];
    const bool rgb = settings.checks[CHECK_RGB];
    // One row per option, with the condition under which the layout ignores it and the reason to
    // print. With --vertical --y 10 the row for --y holds true and warns, while the row for --x
    // stays quiet. A new layout or setting needs its row here to be reported.
    const struct {
        const char* option;
        bool ignored;
        const char* why;
    } rules[] = {
        {"--x", !vertical, "only the column layouts (--vertical) start at --x"},
        {"--y", vertical, "the column layouts (--vertical) start at --x"},
        {"--rgb", vectorscope, "the vectorscope has no RGB form"},
        {"--channels", vectorscope, "the vectorscope traces Cb against Cr"},
        {"--guides", vectorscope, "the vectorscope draws its guides whatever --guides says"},
        {"--round8", vectorscope || rgb, "only the YC waveform rounds to 8 bits"},
    };
    // count() tells whether the option was typed, so a default value sets off no warning. CLI11
    // throws when asked for a name that is not registered, so the names in the table must match
    // the registered options exactly. A warning does not stop the run.
    for (const auto& rule : rules) {
        if (rule.ignored && app.count(rule.option) > 0) {
            std::fprintf(stderr, "vistrace-render: warning: %s has no effect here: %s\n", rule.option, rule.why);
        }
    }
}

}  // namespace

// Works in a fixed order: register the options, parse, check combinations, then either load the
// job file or translate the strings. The int alternative carries the exit code for help, version
// and errors, whose output has been written by then; the caller has just to exit with it.
std::variant<CommandLine, int> parse_command_line(int argc, const char* const* argv) {
    CommandLine command_line;
    // An alias into the result, so options bound to its fields fill the returned job directly.
    // CLI11 keeps references to the bound variables, which is why they and the strings below must
    // outlive app.parse().
    RenderJob& options = command_line.job;
    CLI::App app{DESCRIPTION, "vistrace-render"};
    app.get_formatter()->column_width(34);
    app.set_version_flag("--version", "vistrace-render " VISTRACE_VERSION "\n" VISTRACE_COPYRIGHT,
                         "print the version and exit");

    // Text forms of the options that become enums, numbers or ranges after the parse. The defaults
    // must stand here before registration, because capture_default_str() copies the current value
    // into the help. An "auto" has no branch further down, so the job's field then keeps the
    // default RenderJob gave it.
    std::string pattern_name = "bars75", size = "720x576", frames, range = "auto", matrix = "auto", levels = "nominal",
                host_colour = "auto", transfer = "auto", primaries = "auto", light_scale = "auto",
                field_order = "auto";
    app.add_option("input", options.input,
                   "video file, Y4M file, - for Y4M on standard input, PNG file or numbered image sequence");
    // Not marked as required in CLI11, since a run may produce statistics or a verdict without an
    // output. That rule is tested after the parse, and the pointer is kept to name the option in
    // the message.
    CLI::Option* output_option = app.add_option(
        "-o,--output", options.output,
        "output: .mp4/.mkv/.mov, .png file, numbered .png pattern, .y4m file, - or /dev/null (needed unless "
        "--stats or --summary is given)");
    app.add_option("--frames", frames,
                   "frames to render: P, A-B or A-, each a frame number counted from 0 (in presentation order), "
                   "a time from the first frame such as 12.5s, or a timecode such as 00:01:02:03 (default: all)");
    CLI::Option* quiet_option = app.add_flag(
        "-q,--quiet", options.quiet,
        "no progress line, start line or message of FFmpeg's libraries on standard error");
    app.add_flag("--verbose", options.verbose,
                 "FFmpeg's libraries' own log lines as they write them, down to their info level (by default a "
                 "few of their warnings and errors are shown as vistrace-render's messages)")
        ->excludes(quiet_option);
    std::string job_file;
    CLI::Option* job_option =
        app.add_option("--job", job_file, "run the job FILE describes (JSON, as --print-job writes it); no other "
                                          "option but --print-job goes with it")
            ->type_name("FILE");
    // Bound to command_line and not to the job, so the flag survives when a job file replaces the
    // whole job.
    CLI::Option* print_job_option = app.add_flag(
        "--print-job", command_line.print_job,
        "print the job the command line describes as JSON on standard output, and run nothing");

    const char* input_group = "Input";
    // This pointer and the two after it are kept so that the built-in pattern's options can be
    // refused beside an INPUT. The name itself is not checked by CLI11 but by test_pattern_named()
    // after the parse.
    CLI::Option* pattern_option =
        app.add_option("--pattern", pattern_name, "built-in pattern when no INPUT is given: " + pattern_choices())
            ->capture_default_str()
            ->group(input_group);
    CLI::Option* size_option =
        app.add_option("--size", size, "size of the built-in pattern, WxH")->capture_default_str()->group(input_group);
    // The bounds are written as int64_t so that both ends of the range have one type; a length of
    // 0 or above INT32_MAX is refused during the parse.
    CLI::Option* length_option =
        app.add_option("--length", options.pattern_length, "frames of the built-in pattern")
            ->check(CLI::Range(int64_t{1}, int64_t{INT32_MAX}))
            ->capture_default_str()
            ->group(input_group);
    // IsMember turns down other spellings during the parse, so the translation at the end needs no
    // error branch. A value added here also needs its line there, or it would silently act as
    // auto. The same holds for the other options with a fixed set of words.
    app.add_option("--range", range,
                   "colour range of the input: auto (the stream's tag; untagged: limited, grey full as in FFmpeg), "
                   "limited, full")
        ->check(CLI::IsMember({"auto", "limited", "full"}))
        ->capture_default_str()
        ->group(input_group);
    app.add_option("--matrix", matrix,
                   "Y'CbCr matrix of the input: auto (the stream's tag; untagged: bt709 above 576 lines, else "
                   "bt601), bt601, bt709, bt2020")
        ->check(CLI::IsMember({"auto", "bt601", "bt709", "bt2020"}))
        ->capture_default_str()
        ->group(input_group);
    app.add_option("--transfer", transfer,
                   "transfer of the input: auto (the stream's tag; untagged: bt709), bt709 (SDR, BT.1886), pq "
                   "(SMPTE ST 2084) or hlg (ARIB STD-B67)")
        ->check(CLI::IsMember({"auto", "bt709", "pq", "hlg"}))
        ->capture_default_str()
        ->group(input_group);
    app.add_option("--primaries", primaries,
                   "colour primaries of the input: auto (the stream's tag; untagged: the host's own), bt601, "
                   "bt709, bt2020, p3 (D65) or dci-p3")
        ->check(CLI::IsMember({"auto", "bt601", "bt709", "bt2020", "p3", "dci-p3"}))
        ->capture_default_str()
        ->group(input_group);
    app.add_option("--host-colour", host_colour,
                   "what the plug-in is handed of a non-BT.601 input: auto (the YC waveform and its statistics "
                   "the coded values, the vectorscope, RGB waveform and position display the picture converted "
                   "to BT.601: matrix, primaries and transfer, an HDR reference white of 203 nits on white), "
                   "coded, or bt601 for every layout. PQ and HLG are handed over coded to the YC waveform and, "
                   "into a video or Y4M file, to the position display")
        ->check(CLI::IsMember({"auto", "coded", "bt601"}))
        ->capture_default_str()
        ->group(input_group);
    app.add_option("--field-order", field_order,
                   "how the input's frames are scanned: auto (the stream's or Y4M header's word), tff or bff "
                   "(interlaced: 4:2:0 chroma is upsampled within each field), or progressive")
        ->check(CLI::IsMember({"auto", "tff", "bff", "progressive"}))
        ->capture_default_str()
        ->group(input_group);
    app.add_option("--threads", options.threads,
                   "threads in all (decoding, conversion, encoding; the plug-in runs on one): 1 runs everything "
                   "on one thread, 0 as many as the machine has")
        ->check(CLI::Range(0, 256))
        ->capture_default_str();
    // With codes, 8-bit black 16 reaches the host as 16 * 16 = 256 and white 235 as 235 * 16 =
    // 3760, where nominal spreads the same two onto 0 and 4096.
    app.add_option("--levels", levels,
                   "how Y'CbCr codes (video and Y4M input) map onto the host's levels, and which levels the "
                   "statistics count as legal for every input: nominal maps black..white and the full colour swing "
                   "onto the host's 0..4096 and +-2048; codes hands the codes over unexpanded (8-bit code x 16), for "
                   "the CCIR 601 lines")
        ->check(CLI::IsMember({"nominal", "codes"}))
        ->capture_default_str()
        ->group(input_group);
    // Kept as text so that it can be parsed strictly by hand after the parse, with a message that
    // states the range. Whether it was given is read from the option's count, because 0 is a valid
    // first number.
    std::string start_number;
    CLI::Option* start_option =
        app.add_option("--start-number", start_number,
                       "first number of an input image sequence, 0 to 2147483647 (default: the lowest number of "
                       "a file of the sequence in its folder)")
            ->group(input_group);
    app.add_option("--stream", options.stream,
                   "the video stream to decode of a file FFmpeg's libraries read, by its index in the file (as "
                   "ffprobe numbers them); by default the one they choose as best: the stream marked default, "
                   "else the video stream of the largest picture")
        ->check(CLI::Range(0, 65535))
        ->group(input_group);
    app.add_flag("--allow-network", options.access.network,
                 "let INPUT be a URL (http://, https://, tcp://, rtsp://, ...) read through FFmpeg's network "
                 "protocols; off by default, when only local files and pipes are opened")
        ->group(input_group);
    app.add_option("--network-timeout", options.access.network_timeout_seconds,
                   "seconds a network connection or read may wait before the run fails, 1 to 3600")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str()
        ->group(input_group);
    app.add_flag("--allow-lists", options.access.lists,
                 "read playlists and lists of other files (HLS .m3u8, DASH .mpd, ffconcat); off by default. "
                 "No file they name may be an output of the run")
        ->group(input_group);
    app.add_option("--y4m-depth", options.y4m_depth, "bits per sample of Y4M output, 4:4:4: 8 or 16")
        ->check(CLI::IsMember({8, 16}))
        ->capture_default_str()
        ->group("Output");
    app.add_option("--codec", options.codec,
                   "codec of .mp4, .mkv and .mov output: h264 (4:2:0, plays anywhere) or ffv1 (lossless 4:4:4, "
                   ".mkv or .mov)")
        ->check(CLI::IsMember({"h264", "ffv1"}))
        ->capture_default_str()
        ->group("Output");

    const char* qc_group = "QC report";
    // Left empty without a default, so that after the parse an omitted format can be told from a
    // typed one and be chosen by the file's extension.
    std::string stats_format;
    CLI::Option* stats_option =
        app.add_option("--stats", options.stats,
                       "figures of each output frame's measured lines, per component: min, max, mean, share "
                       "outside the legal levels (those of --levels, for every input), count outside the nominal "
                       "range; for PQ and HLG also the band's light in nits and its share outside BT.709 and P3; to "
                       "FILE or - for standard output")
            ->type_name("FILE|-")
            ->group(qc_group);
    app.add_option("--stats-format", stats_format, "jsonl (one JSON object per frame) or csv (default: csv for a "
                                                   ".csv FILE, else jsonl)")
        ->check(CLI::IsMember({"jsonl", "csv"}))
        ->needs(stats_option)
        ->group(qc_group);
    app.add_flag("--summary", options.summary,
                 "print a table of the whole run's figures and its frames most outside the legal levels on "
                 "standard error at the end")
        ->group(qc_group);
    app.add_option("--report", options.report,
                   "the QC report: stream facts, settings, limits, the verdict of the run and of each check, "
                   "failing frames as ranges with timecodes; FILE.json as data with every frame's figures, or "
                   "FILE.html as one self-contained page to read and send: the run summary and graphs across the "
                   "clip of the band's figures (those of --stats), the failing frames shaded")
        ->type_name("FILE")
        ->group(qc_group);
    // The default is there for the help text. It is copied into the job just when --limits was
    // typed, so that leaving the option out stays different from asking for r103.
    std::string limits = "r103";
    CLI::Option* limits_option =
        app.add_option("--limits", limits,
                       "limits of the verdict: r103 (EBU R 103: Y and R, G, B within 5..246 of 16..235 after a "
                       "low-pass, 1% of the area may lie outside), nominal (16..235, no tolerance) or a JSON file "
                       "of a house standard; the exit status is 4 when the verdict is \"failed\"")
            ->type_name("r103|nominal|FILE")
            ->capture_default_str()
            ->group(qc_group);
    std::string qc_area = "picture", qc_frames = "all";
    app.add_option("--report-frames", qc_frames,
                   "whose figures the JSON report lists: all frames, the failing ones, or none (the failing ranges and "
                   "the worst frames are always there)")
        ->check(CLI::IsMember({"all", "failing", "none"}))
        ->capture_default_str()
        ->group(qc_group);
    app.add_option("--qc-area", qc_area, "what the verdict measures: picture (every pixel) or band (the measured lines)")
        ->check(CLI::IsMember({"picture", "band"}))
        ->capture_default_str()
        ->group(qc_group);
    app.add_option("--nits-above", options.nits_above,
                   "PQ and HLG input: --stats and --summary give the share of the band brighter than this many "
                   "nits")
        ->check(CLI::Range(0.0, 10000.0))
        ->capture_default_str()
        ->group(qc_group);
    app.add_option("--light-scale", light_scale,
                   "a scale of light beside the YC waveform of PQ and HLG input (marks at 0.1 to 10,000 nits, "
                   "HLG on its 1,000-nit display), in a margin of its own: auto (on for PQ and HLG handed over "
                   "coded), off, nits, or percent (of the signal); with it the 203-nit reference white is the "
                   "guide line unless --guide1 or --guide2 is given")
        ->check(CLI::IsMember({"auto", "off", "nits", "percent"}))
        ->capture_default_str()
        ->group("Output");
    app.add_flag("--side-by-side", options.side_by_side,
                 "write the picture with the measured lines marked (the position display) and the monitor beside "
                 "it; with --vertical the monitor goes below")
        ->group(qc_group);

    // Registers the plug-in settings and binds them to options.settings. The lookups by name
    // further down, such as --x, --width, --guides and --guide1, depend on this call having
    // registered them, as CLI11 throws on an unknown name.
    add_setting_options(app, options.settings);
    app.add_flag("--every-line", options.every_line,
                 "measure every row of the frame (with --vertical every column): --y 0 (--x 0) and --width the "
                 "frame's height (width)")
        ->group("Plug-in settings (from the filter table)");

    // CLI11 reports help, version and mistakes as exceptions. The checks after the parse sit in
    // the same block and throw CLI::ValidationError, so their messages and exit code match those
    // of CLI11's own errors.
    try {
        app.parse(argc, argv);
        // An empty value is a mistake (an unset shell variable), never a choice.
        for (const CLI::Option* option : app.get_options()) {
            // Skips options that were not typed, whose defaults need no check, and flags, which
            // take no value.
            if (option->count() == 0 || option->get_type_size_min() == 0) continue;
            for (const std::string& value : option->results()) {
                if (value.empty()) {
                    // A positional has no dashed name to show, so the message uses INPUT, the word
                    // the help text uses.
                    throw CLI::ValidationError(option->get_positional() ? "INPUT" : option->get_name(),
                                               "an empty value names nothing");
                }
            }
        }
        // Compares pointers to let through the two options that may stand together, and names the
        // first other one it finds. For --job a.json -o x.mp4 the message says that --output goes
        // in the file. Without this check such an option would be lost, since the file's job
        // overwrites everything parsed.
        if (job_option->count() > 0) {
            for (const CLI::Option* option : app.get_options()) {
                if (option != job_option && option != print_job_option && option->count() > 0) {
                    throw CLI::ValidationError(job_option->get_name(),
                                               "the job file says everything; " + option->get_name() +
                                                   " goes in it");
                }
            }
        }
        // Judged by count and not by value: clip.mp4 --size 720x576 is refused even though that is
        // the default size. Standard input, given as -, counts as an INPUT too.
        if (!options.input.empty()) {
            for (const CLI::Option* option : {pattern_option, size_option, length_option}) {
                if (option->count() > 0) {
                    throw CLI::ValidationError(option->get_name(), "applies only to the built-in pattern, not to " +
                                                                       options.input);
                }
            }
        }
    } catch (const CLI::CallForHelp& e) {
        // app.exit() prints the help and returns its exit code, 0. This handler and the next must
        // stand before the one for ParseError, which is a base class of both and would otherwise
        // report a request for help as a usage error.
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The exception's text can quote what was typed, so it passes through printable_text()
        // first. The message is printed here and not by app.exit(), which would return CLI11's own
        // error codes instead of EXIT_USAGE.
        std::fprintf(stderr, "vistrace-render: %s\nRun vistrace-render --help for the options.\n",
                     printable_text(e.what()).c_str());
        return EXIT_USAGE;
    }

    // Handled before the translation below, so the defaults of the local strings do not leak into
    // a job that was read from a file.
    if (job_option->count() > 0) {
        Result<RenderJob> job = RenderJob::read_file(job_file);
        if (!job.ok()) {
            std::fprintf(stderr, "vistrace-render: %s\n", job.error().c_str());
            return EXIT_USAGE;
        }
        // Replaces the whole job, including what CLI11 stored in it. Nothing is lost, because the
        // check above allowed no option but --print-job beside --job.
        options = std::move(job.value());
        // The same test as for a typed command line further down, but the message names the keys
        // of the JSON file. A new kind of result has to be added to both.
        if (options.output.empty() && options.stats.empty() && !options.summary && !options.verdict()) {
            std::fprintf(stderr, "vistrace-render: %s: the job writes nothing: give output.path, statistics.path, "
                                 "statistics.summary, qc.report or qc.limits\n",
                         job_file.c_str());
            return EXIT_USAGE;
        }
        return command_line;
    }
    // Reached without a job file, after a successful parse: the counts and the settings are final
    // here.
    warn_about_ignored_settings(app, options.settings);
    // Records that the options were typed, whatever their values: --y 0 counts as given although
    // its value alone might look like a default.
    options.band_given = BandGiven{app.count("--x") > 0, app.count("--y") > 0, app.count("--width") > 0};
    // Runs with an INPUT as well, where the name is still the default bars75; that default must
    // therefore remain a known pattern, or runs on files would fail here too.
    const std::optional<TestPattern> pattern = test_pattern_named(pattern_name);
    if (!pattern) {
        std::fprintf(stderr, "vistrace-render: --pattern %s: not one of %s\n", printable_text(pattern_name).c_str(),
                     pattern_choices().c_str());
        return EXIT_USAGE;
    }
    options.pattern = *pattern;
    // Writes straight into the job. A half-filled size does no harm, since a failure returns
    // before the job is handed out.
    if (!parse_size(size, options.pattern_width, options.pattern_height)) {
        std::fprintf(stderr, "vistrace-render: --size %s: expected WxH, each from 1 to %d\n", printable_text(size).c_str(),
                     MAX_FRAME_WIDTH);
        return EXIT_USAGE;
    }
    // Empty means that --frames was not typed, because a typed empty value was refused above. The
    // job's own default selection then stands.
    if (!frames.empty()) {
        Result<FrameSelection> parsed = parse_frame_range(frames);
        if (!parsed.ok()) {
            std::fprintf(stderr, "vistrace-render: %s\n", printable_text(parsed.error()).c_str());
            return EXIT_USAGE;
        }
        options.frames = parsed.value();
    }
    // Must come before the test for something to write: --limits alone is enough to pass it, and
    // of the conditions there that can be due just to options.verdict().
    if (limits_option->count() > 0) options.limits = limits;
    options.qc_area = qc_area == "band" ? QcArea::Band : QcArea::Picture;
    options.qc_frames = qc_frames == "none" ? QcFrames::None : qc_frames == "failing" ? QcFrames::Failing : QcFrames::All;
    if (options.output.empty() && options.stats.empty() && !options.summary && !options.verdict()) {
        std::fprintf(stderr, "vistrace-render: %s is required unless --stats, --summary, --report or --limits is given\n"
                             "Run vistrace-render --help for the options.\n",
                     output_option->get_name().c_str());
        return EXIT_USAGE;
    }
    // Parsed as int64_t so that 2147483648 is still read as a number and then fails the range
    // test. "12a" fails on the end pointer, "-1" on the sign, and a number beyond int64_t on the
    // error code.
    if (start_option->count() > 0) {
        int64_t number = 0;
        const auto [end, error] = std::from_chars(start_number.data(), start_number.data() + start_number.size(), number);
        if (error != std::errc() || end != start_number.data() + start_number.size() || number < 0 ||
            number > INT32_MAX) {
            std::fprintf(stderr, "vistrace-render: --start-number %s: expected a number from 0 to %d\n",
                         printable_text(start_number).c_str(), INT32_MAX);
            return EXIT_USAGE;
        }
        options.start_number = number;
    }
    // From here on a word that matches no line leaves the job's field untouched, which is how auto
    // is expressed.
    if (range == "limited") options.range = ColourRange::Limited;
    if (range == "full") options.range = ColourRange::Full;
    if (matrix == "bt601") options.matrix = ColourMatrix::Bt601;
    if (matrix == "bt709") options.matrix = ColourMatrix::Bt709;
    if (matrix == "bt2020") options.matrix = ColourMatrix::Bt2020;
    if (host_colour == "coded") options.host_colour = HostColour::Coded;
    if (host_colour == "bt601") options.host_colour = HostColour::Bt601;
    if (transfer == "bt709") options.transfer = ColourTransfer::Bt709;
    if (transfer == "pq") options.transfer = ColourTransfer::Pq;
    if (transfer == "hlg") options.transfer = ColourTransfer::Hlg;
    // Matches the typed word against the name of each value instead of repeating the spellings.
    // The words allowed for --primaries must therefore equal what colour_primaries_name() returns;
    // one that differs would pass the parse and then act as auto.
    for (const ColourPrimaries named : {ColourPrimaries::Bt601, ColourPrimaries::Bt709, ColourPrimaries::Bt2020,
                                        ColourPrimaries::P3, ColourPrimaries::DciP3}) {
        if (primaries == colour_primaries_name(named)) options.primaries = named;
    }
    if (light_scale == "off") options.light_scale = LightScaleChoice::Off;
    if (light_scale == "nits") options.light_scale = LightScaleChoice::Nits;
    if (light_scale == "percent") options.light_scale = LightScaleChoice::Percent;
    // Typing either guide counts, even with its default value. According to the help of
    // --light-scale, that is what keeps the 203-nit reference white from taking over the guide
    // line.
    options.guide_levels_given = app.count("--guide1") > 0 || app.count("--guide2") > 0;
    options.guide_display_given = app.count("--guides") > 0;
    if (levels == "codes") options.levels = LevelMapping::Codes;
    // The job holds the order as one letter: t for tff, b for bff and p for progressive. A further
    // choice would need a first letter of its own.
    if (field_order != "auto") options.field_order = field_order[0];
    // A typed format wins over the file's name: out.csv with --stats-format jsonl gives JSON
    // lines. Without one, out.csv gives csv, while - and other names give jsonl.
    const bool csv_name = has_extension(options.stats, ".csv");
    options.stats_format = stats_format_named(stats_format.empty() ? (csv_name ? "csv" : "jsonl") : stats_format)
                               .value_or(StatsFormat::JsonLines);
    return command_line;
}

}  // namespace vistrace
