// vistrace-view: the monitor of one video file in a browser. Opens the file,
// serves the page on a local port and prints the address to open.
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <CLI/CLI.hpp>

#include "render/base/exit_status.h"
#include "render/base/printable_text.h"
#include "render/cli/setting_options.h"
#include "render/cli/stop_signals.h"
#include "render/view/monitor_view.h"
#include "render/view/view_server.h"
#include "render/view/view_settings.h"
#include "vistrace_version.h"

using namespace vistrace;

namespace {

constexpr const char* DESCRIPTION =
    "Shows the vistrace monitor of FILE in a web browser: the picture with the measured band, the\n"
    "monitor the plug-in draws, the band's figures and their graphs across the whole clip. Drag the\n"
    "band on the picture, scrub the timeline, change any setting; the page shows what vistrace-render\n"
    "writes for the same frame and settings.\n\n"
    "The server listens on 127.0.0.1 only and answers only requests that carry the token of the\n"
    "address it prints. Ctrl-C stops it.\n\n"
    "Example: vistrace-view clip.mp4 --open";

// Returns the exit code so that main can print and leave in one statement; 1 stands for failures
// other than usage errors.
int fail(const std::string& message, int exit_code = 1) {
    std::fprintf(stderr, "vistrace-view: %s\n", message.c_str());
    return exit_code;
}

// The desktop's browser, when there is a desktop.
void open_in_browser(const std::string& address) {
    // Either variable is enough to go on. Without both, the function only says so, and the server
    // runs on.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        std::fprintf(stderr, "vistrace-view: --open: no desktop (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                             "open the address above in a browser\n");
        return;
    }
    // Only the child becomes xdg-open; the parent returns at once to serve the page that the
    // browser will ask for.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("xdg-open", "xdg-open", address.c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "vistrace-view: --open: cannot run xdg-open; open the address above in a browser\n");
        // Reached only when exec failed. The child must end here, since returning would carry it
        // on into main as a second server, and _Exit leaves without running exit handlers or
        // flushing stdio buffers copied from the parent. 127 is the shell's code for a command not
        // found.
        std::_Exit(127);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A browser may close its connection in the middle of an answer; with the signal ignored, that
    // write fails with an error and does not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Every answer allocates and frees frames and pictures of many MiB: kept in the heap, not
    // mapped afresh each time, they cost no page faults (a third of the time of an answer).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc takes
    // Lets up to 512 MiB of free memory stay at the top of the heap before glibc returns it to the
    // system.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    CLI::App app{DESCRIPTION, "vistrace-view"};
    app.get_formatter()->column_width(34);
    app.set_version_flag("--version", "vistrace-view " VISTRACE_VERSION "\n" VISTRACE_COPYRIGHT,
                         "print the version and exit");
    // These initial values are also the defaults: they hold when an option is not given, and
    // capture_default_str shows them in the help.
    std::string path, listen = "127.0.0.1", levels = "nominal", light_scale = "auto";
    // 0 stands for a free port. The range check keeps it from being typed, so it means that --port
    // was not given.
    int32_t port = 0;
    size_t cache_mb = 512;
    bool open = false, every_line = false;
    app.add_option("FILE", path, "the video file to show (anything vistrace-render reads from a file)")->required();
    app.add_option("--port", port, "the port to listen on (default: a free one)")->check(CLI::Range(1, 65535));
    app.add_option("--listen", listen,
                   "the address to listen on; anything but 127.0.0.1 lets other machines ask for the file's frames "
                   "(with the token)")
        ->capture_default_str();
    app.add_flag("--open", open, "open the page in the desktop's browser");
    app.add_option("--cache-mb", cache_mb,
                   "memory for the decoded frames the pages ask for, in MiB; the graphs read the clip beside it "
                   "in at most about 384 MiB more (fewer lanes side by side for larger frames), whatever its length")
        ->check(CLI::Range(size_t{16}, size_t{1} << 20))
        ->capture_default_str();
    app.add_option("--levels", levels, "what the figures' legal levels are: nominal or codes (as vistrace-render)")
        ->check(CLI::IsMember({"nominal", "codes"}))
        ->capture_default_str();
    app.add_flag("--every-line", every_line, "start with the band of every row (or column) of the frame");
    ViewServerOptions options;
    app.add_option("--light-scale", light_scale,
                   "start with this scale of light beside the YC waveform of PQ and HLG input: auto, off, nits "
                   "or percent (as vistrace-render)")
        ->check(CLI::IsMember(std::vector<std::string>(LIGHT_SCALE_NAMES.begin(), LIGHT_SCALE_NAMES.end())))
        ->capture_default_str();
    add_setting_options(app, options.start.values);
    // The handlers are tried in order, and help and version are themselves kinds of ParseError, so
    // they must be caught first or asking for help would be reported as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // A usage error, as vistrace-render reports one.
        std::fprintf(stderr, "vistrace-view: %s\nRun vistrace-view --help for the options.\n",
                     printable_text(e.what()).c_str());
        return EXIT_USAGE;
    }
    options.start.every_line = every_line;
    options.start.look.light_scale = light_scale_named(light_scale).value_or(LightScaleChoice::Auto);
    // Counts whether the options were typed, since a value equal to the default would not show
    // that it was asked for.
    options.start.look.guide_levels_given = app.count("--guide1") > 0 || app.count("--guide2") > 0;
    options.start.look.guide_display_given = app.count("--guides") > 0;
    options.listen = listen;
    options.port = port;
    options.levels = levels == "codes" ? LevelMapping::Codes : LevelMapping::Nominal;

    // From here on a stop signal is recorded for stop_signal() to report, where its default action
    // would end the process.
    install_stop_signals();
    // The cache size goes from MiB to bytes: 512 << 20 is 536870912. The range check on --cache-mb
    // keeps the shifted value at 2^40 or less.
    Result<std::unique_ptr<ViewClip>> clip = ViewClip::open(path, options.levels, cache_mb << 20,
                                                            [](const std::string& line) {
                                                                std::fprintf(stderr, "vistrace-view: %s\n", line.c_str());
                                                            });
    // A file that cannot be read is said here and on the page, which opens all the same.
    if (!clip.ok()) std::fprintf(stderr, "vistrace-view: %s\n", clip.error().c_str());
    if (clip.ok()) {
        // A band the frame cannot hold is a usage error, as it is for vistrace-render.
        Result<StreamTraits> traits = clip.value()->traits(view_host_colour(options.start));
        if (!traits.ok()) return fail(traits.error());
        // The start settings are turned into query parameters so that parse_view_settings can
        // check them against the frame's width and height. Only its error is used: the server is
        // given `options` itself. Booleans are written as 1 or 0, not as JSON's true or false.
        QueryParameters start;
        const nlohmann::ordered_json given = settings_json(options.start.values);
        for (const auto& [name, value] : given.items()) {
            start.emplace(name, value.is_boolean() ? (value.get<bool>() ? "1" : "0") : value.dump());
        }
        Result<ViewSettings> fits = parse_view_settings(start, ViewSettings{}, traits.value().width, traits.value().height);
        if (!fits.ok()) {
            // Named as the option it came from: "y=5000: ..." is "--y 5000: ...".
            const std::string& error = fits.error();
            // Cuts at the first equals sign only, so a later one in the message stays. A message
            // without one is printed unchanged.
            const size_t equals = error.find('=');
            return fail(equals == std::string::npos ? error : "--" + error.substr(0, equals) + " " + error.substr(equals + 1),
                        EXIT_USAGE);
        }
    }
    // `clip` is declared before `server` and so is destroyed after it. Without a clip, the server
    // gets the path and the error in its place.
    ViewServer server = clip.ok() ? ViewServer(*clip.value(), options) : ViewServer(path, clip.error(), options);
    // Bound before anything is printed, because the address to open is known only once the server
    // has its port.
    Result<std::string> address = server.bind();
    if (!address.ok()) return fail(address.error());
    // Compares the text as typed, so other spellings of a local address get the warning as well.
    if (listen != "127.0.0.1" && listen != "::1" && listen != "localhost") {
        std::fprintf(stderr,
                     "vistrace-view: WARNING: listening on %s, not only on this machine: anyone who can reach it "
                     "and has the token can see %s\n",
                     listen.c_str(), path.c_str());
    }
    std::printf("vistrace-view: %s: open %s\n", clip.ok() ? clip.value()->name().c_str() : path.c_str(),
                address.value().c_str());
    // Written to a pipe or a file, stdout is buffered in full, and the address would stay unseen
    // while run() blocks.
    std::fflush(stdout);
    if (open) open_in_browser(address.value());

    // Ctrl-C (or SIGTERM, SIGHUP) stops the server; the handler only marks it.
    std::atomic<bool> served{false};
    // Looks every 100 ms for either ending: a signal, or run() having returned by itself. The stop
    // is made from this thread because a signal handler may do very little.
    std::thread watcher([&server, &served] {
        while (stop_signal() == 0 && !served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.stop();
    });
    server.run();
    // Must be set before the join: if run() returned without a signal, the watcher would otherwise
    // never leave its loop.
    served = true;
    // The watcher uses `server` and `served` by reference, so it has to finish before they go;
    // destroying a thread not yet joined would also end the program through std::terminate.
    watcher.join();
    // No signal means that run() came back unasked, which counts as a failure even if the clip was
    // shown.
    if (stop_signal() == 0) return fail("the server stopped answering");
    std::fprintf(stderr, "vistrace-view: stopped by %s\n", signal_name(stop_signal()));
    // The page said why; the run did not show the file.
    return clip.ok() ? 0 : EXIT_RENDER_FAILED;
}
