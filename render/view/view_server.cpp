/*
 * Answers a browser's requests about one clip. bind() reads the clip's traits, claims the port,
 * then makes the guard and registers the handlers, which read all of that as fixed state; so it
 * must succeed before run() starts serving. A request meets the guard first, then a handler turns
 * its query into ViewSettings and asks the clip for a rendered frame or the graph board for
 * measured rows. The answers are JSON, a PNG, exported text, an event stream or packed pixel runs.
 * Without a readable clip, the page's files and the reason are what is served.
 */
#include "render/view/view_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <thread>
#include <vector>

#include "host/settings_table.h"
#include "render/base/run_parts.h"
#include "render/conversion/light_metadata.h"
#include "render/media/png/png_writer.h"
#include "render/qc/stats_writer.h"
#include "render/view/access_guard.h"
#include "render/view/clip_graphs.h"
#include "render/view/monitor_view.h"
#include "render/view/pixel_runs.h"
#include "render/view/picture_colour.h"
#include "render/view/frame_time.h"
#include "render/view/render_command.h"
#include "render/qc/chart_assets.h"
#include "render/view/web_assets.h"

namespace vistrace {

namespace {

// Enough threads for a few tabs, each holding a graph stream and the browser's keep-alive connections.
constexpr size_t SERVER_THREADS = 32;
// A graph stream sends what is new this often, and a comment when nothing is, to notice a closed page.
constexpr std::chrono::milliseconds GRAPH_WAIT{250};
// Nor more often than this: the page takes in a batch of rows a few times a second, not an event
// for each frame measured, which would keep it redrawing while the monitor waits.
constexpr std::chrono::milliseconds GRAPH_PACE{200};
// Threads that share the rows of one picture when it is put into runs.
constexpr int32_t RUN_THREADS = 4;
// Rows of figures per graph event.
constexpr size_t ROWS_PER_EVENT = 1000;

void send_json(httplib::Response& response, int status, const nlohmann::json& body) {
    // The first three arguments are dump's own defaults, spelt out to reach the fourth: the
    // default handler throws on a byte that is not UTF-8, and the answer would be lost.
    response.status = status;
    // A parameter's bytes are echoed in messages; bytes that are not UTF-8 are shown as U+FFFD.
    response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

// Returns nothing, so a handler can leave early with "return send_error(...)" and cannot go on to
// overwrite the answer.
void send_error(httplib::Response& response, int status, const std::string& message) {
    send_json(response, status, {{"error", message}});
}

QueryParameters query_of(const httplib::Request& request) {
    return QueryParameters(request.params.begin(), request.params.end());
}

// Pairs each colour property with where it came from, so the page can tell a tagged value from an
// assumed one. For an RGB family the matrix and range fields are not consulted: the answer is
// "rgb" and "full" whatever they hold.
nlohmann::json colour_facts(const StreamTraits& traits) {
    const ColourUse& use = traits.colour;
    auto source = [](ColourSource from) {
        return from == ColourSource::Stream ? "the stream" : from == ColourSource::CommandLine ? "the command line" : "assumed";
    };
    return {{"matrix", use.family_rgb ? "rgb" : std::string(colour_matrix_name(use.matrix))},
            {"matrix_source", source(use.matrix_source)},
            {"range", use.family_rgb ? "full" : std::string(colour_range_name(use.range))},
            {"range_source", source(use.range_source)},
            {"siting", std::string(chroma_location_name(use.siting))},
            {"transfer", std::string(colour_transfer_name(use.transfer))},
            {"transfer_source", source(use.transfer_source)},
            {"primaries", std::string(colour_primaries_name(use.primaries))},
            {"primaries_source", source(use.primaries_source)},
            {"host_colour", std::string(host_colour_name(use.host))},
            {"light", light_metadata_summary(traits.light)},
            {"summary", colour_summary(use)},
            {"notice", colour_notice(use)}};
}

// One row of a graph: the frame, then min, mean, max and share outside legal of each component.
nlohmann::json graph_row(const BandStatistics& figures) {
    // A flat row of 1 + 3 * 4 = 13 numbers, read by position: component c starts at index 1 + 4c,
    // so the third one's minimum is at index 9. Adding a figure moves every later one and changes
    // what the page must expect.
    nlohmann::json row = nlohmann::json::array({figures.frame});
    for (size_t c = 0; c < 3; ++c) {
        row.push_back(figures.components[c].minimum);
        row.push_back(figures.mean(c));
        row.push_back(figures.components[c].maximum);
        row.push_back(figures.outside_legal_share(c));
    }
    return row;
}

// Names the frame unless the reader's message does already.
std::string frame_failure(int64_t number, const std::string& error) {
    const std::string frame = "frame " + std::to_string(number);
    // The colon or space after the number keeps a shorter number from matching a longer one: for
    // frame 1, the text "frame 12: bad data" holds neither "frame 1:" nor "frame 1 ", so the
    // prefix is added.
    const bool named = error.find(frame + ":") != std::string::npos || error.find(frame + " ") != std::string::npos;
    return named ? error : frame + ": " + error;
}

// Server-sent event format: the blank line ends the event. dump() without an indent writes a
// single line and escapes newlines inside strings, so the data never spills out of its one "data:"
// field.
std::string event(const std::string& name, const nlohmann::json& data) {
    return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

}  // namespace

// What the handlers share across the server's threads. The constructor used decides the mode: clip
// and graphs are both set, or both null with the reason in unreadable.
struct ViewServer::State {
    ViewClip* clip;  // null when the file cannot be read
    std::string unreadable_name, unreadable;  // the file, and why it cannot be read
    ViewServerOptions options;
    std::unique_ptr<GraphBoard> graphs;
    httplib::Server server;
    // Null until bind() has the port, because the host names it accepts contain the port number.
    std::unique_ptr<AccessGuard> guard;
    StreamTraits traits;  // as read for the default settings
    int32_t port = 0;

    // Keeps a pointer to the clip and does not own it, so the clip must outlive the server.
    State(ViewClip& clip, ViewServerOptions options)
        : clip(&clip), options(std::move(options)), graphs(std::make_unique<GraphBoard>(clip)) {}
    State(std::string name, std::string error, ViewServerOptions options)
        : clip(nullptr), unreadable_name(std::move(name)), unreadable(std::move(error)), options(std::move(options)) {}

    // The highest frame number a request may name: 9 for ten frames. An empty clip gives -1, so
    // the range 0..-1 refuses every number. With the count unknown the limit is INT32_MAX, and a
    // number past the end is left for the clip to refuse when it is asked for the frame.
    int64_t last_frame() const { return clip->frame_count() ? *clip->frame_count() - 1 : INT32_MAX; }

    // Starts from plain defaults, not from options.start: a setting missing from the query means
    // its default, so a page opened with other settings has to send them with each request.
    Result<ViewSettings> settings_of(const httplib::Request& request) const {
        return parse_view_settings(query_of(request), ViewSettings{}, traits.width, traits.height);
    }

    Result<int64_t> frame_of(const httplib::Request& request) const {
        return parse_whole_number(query_of(request), "frame", 0, last_frame());
    }

    void routes();
    // What a page on a file that cannot be read is answered: the page, and why.
    void unreadable_routes();
    void clip_info(httplib::Response& response);
    void frame(const httplib::Request& request, httplib::Response& response);
    Status append_picture_runs(std::string& out, const SessionFrame& frame, const ViewSettings& settings);
    void monitor_png(const httplib::Request& request, httplib::Response& response);
    void graph_stream(const httplib::Request& request, httplib::Response& response);
    void figures_export(const httplib::Request& request, httplib::Response& response);
    void command_export(const httplib::Request& request, httplib::Response& response);
};

ViewServer::ViewServer(ViewClip& clip, ViewServerOptions options)
    : state_(std::make_unique<State>(clip, std::move(options))) {}

ViewServer::ViewServer(std::string name, std::string error, ViewServerOptions options)
    : state_(std::make_unique<State>(std::move(name), std::move(error), std::move(options))) {}

ViewServer::~ViewServer() = default;

// The order of the steps matters: the traits come first, so a clip that fails leaves no port
// taken; the socket options must be set before the bind that uses them; the guard needs the final
// port; and the routes come last, before any request can be accepted.
Result<std::string> ViewServer::bind() {
    State& state = *state_;
    if (state.clip != nullptr) {
        // Read with the host colour of the opening settings. The width and height kept here are
        // the limits that later requests' trackbar values are checked against.
        Result<StreamTraits> traits = state.clip->traits(view_host_colour(state.options.start));
        if (!traits.ok()) return Failure{traits.error()};
        state.traits = traits.value();
    }
    const std::string& address = state.options.listen;
    // An answer's last bytes go out at once, not held back for the acknowledgement of those
    // before; set on the listening socket, which the connections inherit it from.
    state.server.set_tcp_nodelay(true);
    // SO_REUSEADDR alone: httplib's default adds SO_REUSEPORT, which lets a second viewer bind a port in use.
    state.server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // A port asked for by number is used or refused, with no fallback to another; zero lets the
    // system pick a free one, which is then read back.
    if (state.options.port > 0) {
        if (!state.server.bind_to_port(address.c_str(), state.options.port)) {
            return Failure{"cannot listen on " + address + " port " + std::to_string(state.options.port) +
                           " (in use, or not an address of this machine)"};
        }
        state.port = state.options.port;
    } else {
        state.port = state.server.bind_to_any_port(address.c_str());
        if (state.port <= 0) return Failure{"cannot listen on " + address + " (not an address of this machine)"};
    }
    const std::string port = std::to_string(state.port);
    // Browsers put the port in the Host header, so each accepted name carries it. The loopback
    // spellings are accepted whatever the listening address is.
    std::vector<std::string> hosts{"127.0.0.1:" + port, "localhost:" + port, "[::1]:" + port};
    // A colon marks an IPv6 address, which needs brackets before a port can follow: "::1" on port
    // 8080 becomes "[::1]:8080". That one is in the list already, so it is not added twice.
    const bool ipv6 = address.find(':') != std::string::npos;
    const std::string named = (ipv6 ? "[" + address + "]" : address) + ":" + port;
    if (std::find(hosts.begin(), hosts.end(), named) == hosts.end()) hosts.push_back(named);
    state.guard = std::make_unique<AccessGuard>(make_token(), hosts);
    state.routes();
    const bool loopback = address == "127.0.0.1" || address == "::1" || address == "localhost";
    return "http://" + (loopback ? hosts.front() : named) + "/?token=" + state.guard->token();
}

// Blocks the calling thread in httplib's accept loop, on the socket that bind() opened.
void ViewServer::run() { state_->server.listen_after_bind(); }

// Makes the blocked run() return, so it is called from outside the thread that run() occupies.
void ViewServer::stop() { state_->server.stop(); }

// Registers the guard, the failure handlers and the page's files before looking at the clip, so a
// viewer without a readable file has them too. httplib tries patterns in the order they were
// registered.
void ViewServer::State::routes() {
    // httplib takes ownership of the pool and deletes it. A graph stream occupies one of its
    // threads for as long as the page keeps it open.
    server.new_task_queue = [] { return new httplib::ThreadPool(SERVER_THREADS); };
    // An idle keep-alive connection holds a pool thread while it waits, so it is let go after two
    // seconds.
    server.set_keep_alive_timeout(2);
    server.set_keep_alive_max_count(1000);
    server.set_read_timeout(5, 0);
    // The routes are all GET and take their input from the query, so a request body has no use
    // here; 64 KiB bounds what is read of one.
    server.set_payload_max_length(64 * 1024);
    // Runs before a route is looked up. Handled ends the request with the answer already set;
    // Unhandled lets the route run, keeping the headers set below. The page's own files pass
    // through here as well.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        const std::string cookie = request.get_header_value("Cookie");
        const AccessGuard::Verdict verdict =
            guard->check(request.get_header_value("Host"), request.get_param_value("token"), cookie);
        if (verdict == AccessGuard::Verdict::ForeignHost) {
            send_error(response, 403, "refused: the Host header names no address of this viewer");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (verdict == AccessGuard::Verdict::NoToken) {
            send_error(response, 403, "refused: open the address vistrace-view printed, with its token");
            return httplib::Server::HandlerResponse::Handled;
        }
        // A visitor let in by the token in the address gets the cookie, so the page's later
        // requests can be admitted by their Cookie header without repeating the token in each
        // address.
        if (verdict == AccessGuard::Verdict::AllowedByQuery) response.set_header("Set-Cookie", guard->cookie());
        // no-store makes the browser ask again rather than reuse an old answer, nosniff holds it
        // to the content type sent, and DENY stops other pages from showing this one in a frame.
        response.set_header("Cache-Control", "no-store");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("X-Frame-Options", "DENY");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
        std::string message = "internal error";
        // An exception_ptr can be looked into only by throwing it again. Something that is not a
        // std::exception has no text to add, so the empty catch leaves the bare "internal error".
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& caught) {
            message += std::string(": ") + caught.what();
        } catch (...) {
        }
        send_error(response, 500, message);
    });
    for (const std::span<const WebAsset> assets : {web_assets(), chart_assets()}) {
        for (const WebAsset& asset : assets) {
            const std::string path(asset.path);
            // Holds a reference to the table's entry, not a copy, so the asset tables must live as
            // long as the server.
            auto serve = [&asset](const httplib::Request&, httplib::Response& response) {
                response.set_content(asset.body.data(), asset.body.size(), std::string(asset.type).c_str());
            };
            // The index page is registered at "/" in place of its own path; the other assets keep
            // theirs.
            server.Get(path == "/index.html" ? "/" : path, serve);
        }
    }
    server.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
        // httplib calls this for error statuses in general. The empty body singles out a path that
        // no route matched, so a message that a handler wrote itself is not replaced.
        if (response.status == 404 && response.body.empty()) send_error(response, 404, request.path + ": no such page");
    });
    if (clip == nullptr) return unreadable_routes();
    server.Get("/api/clip", [this](const httplib::Request&, httplib::Response& response) { clip_info(response); });
    server.Get("/api/frame", [this](const httplib::Request& request, httplib::Response& response) { frame(request, response); });
    server.Get("/api/monitor.png",
               [this](const httplib::Request& request, httplib::Response& response) { monitor_png(request, response); });
    server.Get("/api/graphs",
               [this](const httplib::Request& request, httplib::Response& response) { graph_stream(request, response); });
    server.Get("/api/figures",
               [this](const httplib::Request& request, httplib::Response& response) { figures_export(request, response); });
    server.Get("/api/locate", [this](const httplib::Request& request, httplib::Response& response) {
        // Checked by presence, because get_param_value returns an empty string both for a missing
        // parameter and for an empty one. The text itself is left for the clip to interpret.
        if (!request.has_param("at")) return send_error(response, 400, "at is missing");
        Result<int64_t> found = clip->locate(request.get_param_value("at"));
        if (!found.ok()) return send_error(response, 400, found.error());
        send_json(response, 200, {{"frame", found.value()}});
    });
    server.Get("/api/export",
               [this](const httplib::Request& request, httplib::Response& response) { command_export(request, response); });
}

void ViewServer::State::unreadable_routes() {
    // The page says why, with its controls disabled; every question about the frames gets the same answer.
    server.Get("/api/clip", [this](const httplib::Request&, httplib::Response& response) {
        send_json(response, 200, {{"name", unreadable_name}, {"error", unreadable}});
    });
    // The same status as a frame that fails to render, so the page can treat both alike.
    server.Get("/api/.*", [this](const httplib::Request&, httplib::Response& response) {
        send_error(response, 422, unreadable);
    });
}

// Sends what the page needs to build its controls. The keys added to the start settings by hand
// are spelt like the query parameters, so the page can send them back under the same names.
void ViewServer::State::clip_info(httplib::Response& response) {
    nlohmann::ordered_json start = settings_json(options.start.values);
    start["every-line"] = options.start.every_line;
    // The enumerator's value is the index, so the table of names must keep the order of the enum.
    start["light-scale"] = std::string(LIGHT_SCALE_NAMES[static_cast<size_t>(options.start.look.light_scale)]);
    start["guide-levels-given"] = options.start.look.guide_levels_given;
    // Null tells the page that the length is not known, which a zero would confuse with an empty
    // clip.
    start["guide-display-given"] = options.start.look.guide_display_given;
    nlohmann::ordered_json frame_count =
        clip->frame_count() ? nlohmann::ordered_json(*clip->frame_count()) : nlohmann::ordered_json(nullptr);
    // Ordered, so the page lays out the settings in the table's order.
    const nlohmann::ordered_json body =
              {{"name", clip->name()},
               {"width", traits.width},
               {"height", traits.height},
               {"frame_count", frame_count},
               {"frame_rate", traits.frame_rate},
               // Each frame's time in seconds from the first, where the rate varies: playback follows it.
               {"frame_times", traits.variable_times ? nlohmann::ordered_json(*traits.variable_times)
                                                     : nlohmann::ordered_json(nullptr)},
               {"aspect", traits.aspect},
               {"interlace", std::string(1, traits.interlace)},
               {"colour", colour_facts(traits)},
               {"light_scale", light_scale_applies(LightScaleChoice::Auto, traits.colour)},
               {"levels", options.levels == LevelMapping::Codes ? "codes" : "nominal"},
               {"schema", settings_schema()},
               {"start", start}};
    // Does not go through send_json: its parameter is the plain json type, which sorts keys by
    // name, and the order of the settings would be lost.
    response.set_content(body.dump(), "application/json");
}

// The runs of the frame's picture in the stream's colours, where the plug-in sees them so; else as the host reads it.
Status ViewServer::State::append_picture_runs(std::string& out, const SessionFrame& frame, const ViewSettings& settings) {
    // Read again for these settings, because their host colour may differ from the one that bind()
    // used. If the traits cannot be read, the picture is still shown, by the other branch.
    Result<StreamTraits> read_with = clip->traits(view_host_colour(settings));
    if (read_with.ok() && frames_in_stream_colours(read_with.value().colour)) {
        // Converted into a buffer of its own, so a failure leaves out as it was.
        std::string rgba;
        if (Status shown = append_picture_rgba(rgba, *frame.picture, read_with.value()); !shown.ok()) return shown;
        append_rgba_runs(out, reinterpret_cast<const uint8_t*>(rgba.data()), frame.picture->width(),
                         frame.picture->height(), RUN_THREADS);
    } else {
        append_pixel_runs(out, *frame.picture, RUN_THREADS);
    }
    return Done{};
}

// The picture (unless picture=0), the monitor and the figures of one frame, in one answer:
// a little-endian 32-bit length, that many bytes of JSON, then the pixel runs of each picture
// (the JSON gives each one's size and bytes). Server-Timing says where the time went.
void ViewServer::State::frame(const httplib::Request& request, httplib::Response& response) {
    // Held by scope until the method returns, so it covers the packing of the answer as well as
    // the rendering.
    const ViewClip::Drawing drawing(*clip);
    const auto started = std::chrono::steady_clock::now();
    Result<int64_t> number = frame_of(request);
    if (!number.ok()) return send_error(response, 400, number.error());
    Result<ViewSettings> settings = settings_of(request);
    if (!settings.ok()) return send_error(response, 400, settings.error());
    const std::string picture = request.get_param_value("picture");
    // An absent parameter reads as an empty string, which counts as a wish for the picture; only
    // "0" leaves it out.
    if (picture != "" && picture != "0" && picture != "1") return send_error(response, 400, "picture=" + picture + ": 0 or 1");
    const bool with_picture = picture != "0";
    // The page's name for itself: its newer wish supersedes this one.
    const std::string view = request.get_param_value("view");
    // A missing name is empty and passes, as all_of holds for an empty range. The explicit ranges
    // keep the test independent of the locale and well defined for negative char values.
    const bool named = view.size() <= 64 && std::all_of(view.begin(), view.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    });
    if (!named) return send_error(response, 400, "view: at most 64 letters, digits, - or _");
    bool superseded = false;
    Result<SessionFrame> rendered = clip->frame(number.value(), settings.value(), view, &superseded);
    // Looked at before ok(), because a superseded request carries an error text too. The separate
    // status and flag let the page drop the answer quietly instead of showing a failure.
    if (superseded) return send_json(response, 409, {{"error", rendered.error()}, {"superseded", true}});
    if (!rendered.ok()) return send_error(response, 422, frame_failure(number.value(), rendered.error()));
    const auto drawn = std::chrono::steady_clock::now();
    const SessionFrame& frame = rendered.value();
    const HostFrame& monitor = frame.written();
    // One string for each part, so the two parts running side by side never write to the same one.
    std::string picture_runs, monitor_runs;
    // Written by the picture's part alone and read after run_parts has returned, so it needs no
    // lock.
    Status picture_shown = Done{};
    // The picture's runs beside the monitor's: an answer with both takes the longer of the two, not both.
    run_parts(with_picture ? 2 : 1, [&](int32_t part) {
        // The monitor is part 0 because it is always wanted: with picture=0 a single part runs and
        // the picture's branch is never reached.
        if (part == 0) {
            append_pixel_runs(monitor_runs, monitor, RUN_THREADS);
        } else {
            picture_shown = append_picture_runs(picture_runs, frame, settings.value());
        }
    });
    // A 500 and not a 422: the frame did render, and what failed is preparing its picture for the
    // page.
    if (!picture_shown.ok()) return send_error(response, 500, frame_failure(number.value(), picture_shown.error()));
    const auto size_of = [](const HostFrame& image, const std::string& runs) {
        // Runs vary in length with the image, so the byte count cannot be worked out from width
        // and height; the page needs it to find where the next picture starts.
        return nlohmann::json{{"width", image.width()}, {"height", image.height()}, {"bytes", runs.size()}};
    };
    // The figures arrive as JSON text and are parsed here so that they nest as an object; put in
    // as they are, they would become one quoted string.
    const nlohmann::json head = {
        {"frame", frame.number},
        {"time", frame_time(frame.facts)},
        {"drawn_with", settings_json(frame.drawn_with)},
        {"figures", nlohmann::json::parse(clip->figures_json(frame, settings.value()))},
        {"picture", with_picture ? size_of(*frame.picture, picture_runs) : nlohmann::json(nullptr)},
        {"monitor", size_of(monitor, monitor_runs)}};
    const std::string text = head.dump();
    std::string body;
    body.reserve(4 + text.size() + picture_runs.size() + monitor_runs.size());
    const auto length = static_cast<uint32_t>(text.size());
    // Shifting writes the lowest byte first whatever the machine's own byte order: a length of
    // 300, which is 0x12c, goes out as 2c 01 00 00.
    for (size_t i = 0; i < 4; ++i) body.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
    body += text;
    // The order is part of the format: the monitor's runs start at 4 + length + the picture's
    // bytes. With 300 bytes of JSON and 1000 of picture that is 1304; without a picture it is 304.
    body += picture_runs;
    body += monitor_runs;
    const auto milliseconds = [](auto from, auto to) {
        return std::to_string(std::chrono::duration<double, std::milli>(to - from).count());
    };
    // "frame" runs from the method's start until the frame is rendered, parsing included; "runs"
    // covers the rest, with the figures and the packing as well as the pixel runs.
    response.set_header("Server-Timing", "frame;dur=" + milliseconds(started, drawn) +
                                             ", runs;dur=" + milliseconds(drawn, std::chrono::steady_clock::now()));
    response.set_content(std::move(body), "application/octet-stream");
}

// The monitor alone, as a file to save. It passes no page name and no superseded flag, so a render
// that gives no frame is answered 422 whatever the cause.
void ViewServer::State::monitor_png(const httplib::Request& request, httplib::Response& response) {
    Result<int64_t> number = frame_of(request);
    if (!number.ok()) return send_error(response, 400, number.error());
    Result<ViewSettings> settings = settings_of(request);
    if (!settings.ok()) return send_error(response, 400, settings.error());
    Result<SessionFrame> rendered = clip->frame(number.value(), settings.value());
    if (!rendered.ok()) return send_error(response, 422, frame_failure(number.value(), rendered.error()));
    Result<std::vector<uint8_t>> png = png_bytes(rendered.value().written());
    if (!png.ok()) return send_error(response, 500, png.error());
    // httplib copies these bytes into the response, so the PNG buffer may go when the method
    // returns.
    response.set_content(reinterpret_cast<const char*>(png.value().data()), png.value().size(), "image/png");
    response.set_header("Content-Disposition",
                        "attachment; filename=\"monitor-" + std::to_string(number.value()) + ".png\"");
}

// Returns as soon as the stream is set up; httplib then calls the provider again and again until
// it ends the stream or fails. Bad settings must be refused here, since once the stream has begun
// its status can no longer change.
void ViewServer::State::graph_stream(const httplib::Request& request, httplib::Response& response) {
    Result<ViewSettings> settings = settings_of(request);
    if (!settings.ok()) return send_error(response, 400, settings.error());
    // Shared with both callbacks below, the empty one included, so the watch lasts as long as
    // httplib keeps the stream and is released with it.
    std::shared_ptr<GraphBoard::Watch> watch = graphs->watch(settings.value());
    // The provider's state between calls lives on the heap: the lambda is not mutable and
    // std::function may copy it, so plain captured values could neither change nor stay in step.
    auto sent = std::make_shared<size_t>(0);
    auto opened = std::make_shared<bool>(false);
    // Starts at the clock's epoch, which is past, so the first batch is not held back.
    auto next_send = std::make_shared<std::chrono::steady_clock::time_point>();
    // If both boxes are ticked the vectorscope wins over RGB; with neither, the graphs are named
    // for the YC waveform.
    const ScopeFamily family = settings.value().values.checks[CHECK_VECTORSCOPE] ? ScopeFamily::Vectorscope
                               : settings.value().values.checks[CHECK_RGB]       ? ScopeFamily::RgbWaveform
                                                                                 : ScopeFamily::YcWaveform;
    // Asks a proxy that honours this header to pass events on as they come rather than collect
    // them.
    response.set_header("X-Accel-Buffering", "no");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, watch, sent, opened, next_send, family](size_t, httplib::DataSink& sink) {
            // The first call sends just the names and the length, without waiting for a
            // measurement, so the page can draw its empty graphs at once.
            if (!*opened) {
                *opened = true;
                nlohmann::json names = nlohmann::json::array();
                for (const std::string_view name : component_names(family)) names.push_back(std::string(name));
                const std::string start = event("start", {{"components", names}, {"frame_count", clip->frame_count() ? nlohmann::json(*clip->frame_count()) : nlohmann::json(nullptr)}});
                return sink.write(start.data(), start.size());
            }
            // The pause comes before asking for rows, not after, so that what was measured
            // meanwhile joins this batch. With nothing new, the 200 ms pause and the 250 ms wait
            // put about 450 ms between comments.
            std::this_thread::sleep_until(*next_send);
            ClipGraphs::Snapshot snapshot = watch->graphs().since(*sent, GRAPH_WAIT);
            *next_send = std::chrono::steady_clock::now() + GRAPH_PACE;
            std::string text;
            // Splits a long backlog, such as the one a page gets when it joins late: 2500 rows
            // become three events of 1000, 1000 and 500, joined into one write.
            for (size_t at = 0; at < snapshot.figures.size(); at += ROWS_PER_EVENT) {
                nlohmann::json rows = nlohmann::json::array();
                const size_t end = std::min(snapshot.figures.size(), at + ROWS_PER_EVENT);
                for (size_t i = at; i < end; ++i) rows.push_back(graph_row(snapshot.figures[i]));
                text += event("figures", {{"rows", std::move(rows)}});
            }
            *sent += snapshot.figures.size();
            const nlohmann::json total =
                snapshot.frame_count ? nlohmann::json(*snapshot.frame_count) : nlohmann::json(nullptr);
            // Sent with new rows only; otherwise text would never be empty and the keep-alive
            // comment below would not be reached.
            if (!snapshot.figures.empty()) text += event("progress", {{"done", *sent}, {"total", total}});
            // Finished is not enough by itself: the rows sent must also have reached the total, or
            // the stream would close with some still to send. If they have not, the next call
            // fetches the rest.
            if (snapshot.finished && *sent == snapshot.total_so_far) {
                // A pass that failed part way still delivers the rows it had; they stand before
                // this event in the same write.
                text += snapshot.error.empty() ? event("done", {{"frames", *sent}})
                                               : event("failed", {{"error", snapshot.error}, {"frames", *sent}});
                // Returning false tells httplib that the connection is gone, and it stops calling.
                // done() instead closes the chunked body properly.
                if (!sink.write(text.data(), text.size())) return false;
                sink.done();
                return true;
            }
            if (text.empty()) text = ":\n\n";  // shows whether the page is still there
            return sink.write(text.data(), text.size());
        },
        [watch](bool) {});
}

// Exports what has been measured at this moment. It neither starts a pass nor waits for one, so an
// export taken while the graphs are still filling holds just the rows so far.
void ViewServer::State::figures_export(const httplib::Request& request, httplib::Response& response) {
    Result<ViewSettings> settings = settings_of(request);
    if (!settings.ok()) return send_error(response, 400, settings.error());
    const std::string format = request.get_param_value("format");
    if (format != "csv" && format != "jsonl") return send_error(response, 400, "format=" + format + ": csv or jsonl");
    // find() and not watch(): a null result means there is no pass for these settings, which is
    // answered with 409.
    std::shared_ptr<ClipGraphs> pass = graphs->find(settings.value());
    if (!pass) return send_error(response, 409, "the graphs of this band are not being computed; open the page first");
    ClipGraphs::Snapshot snapshot = pass->since(0, std::chrono::milliseconds(0));
    // The graphs' lanes measure parts of the clip side by side; the export is in frame order.
    std::vector<size_t> order(snapshot.figures.size());
    // Sorts positions instead of the rows, because figures and facts are parallel lists and must
    // stay paired. Rows for frames 5, 0, 6, 1 give the order 1, 3, 0, 2.
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(),
              [&snapshot](size_t a, size_t b) { return snapshot.figures[a].frame < snapshot.figures[b].frame; });
    Result<StreamTraits> read_with = clip->traits(view_host_colour(settings.value()));
    // If the traits cannot be read for these settings, those that bind() kept are used, so the
    // export still goes out.
    const StatsColour colour = stats_colour_of((read_with.ok() ? read_with.value() : traits).colour);
    std::string body;
    // The first row decides the columns, and whether light figures are among them. With no rows
    // there is nothing to decide by, so the CSV is empty, without even a header.
    if (format == "csv" && !snapshot.figures.empty()) {
        body = stats_csv_header(snapshot.figures.front().family, snapshot.figures.front().light.has_value()) + "\n";
    }
    for (const size_t i : order) {
        const BandStatistics& figures = snapshot.figures[i];
        const FrameFacts& facts = snapshot.facts[i];
        body += (format == "csv" ? stats_csv_row(figures, options.levels, colour, facts)
                                 : stats_json(figures, options.levels, colour, facts)) +
                "\n";
    }
    response.set_content(std::move(body), format == "csv" ? "text/csv; charset=utf-8" : "application/x-ndjson");
    response.set_header("Content-Disposition", "attachment; filename=\"figures." + format + "\"");
}

// Gives the current view as commands and a job to run outside the viewer. The stats command takes
// no frame number, unlike the other two.
void ViewServer::State::command_export(const httplib::Request& request, httplib::Response& response) {
    Result<int64_t> number = frame_of(request);
    if (!number.ok()) return send_error(response, 400, number.error());
    Result<ViewSettings> settings = settings_of(request);
    if (!settings.ok()) return send_error(response, 400, settings.error());
    std::vector<std::string> options_given = render_options(settings.value());
    // The viewer's own --levels is the run's too.
    if (options.levels == LevelMapping::Codes) options_given.insert(options_given.end(), {"--levels", "codes"});
    // Absolute, so the command works from any folder.
    std::error_code unknown;
    // The overload with an error code does not throw; on failure the clip's own path is used as it
    // stands. lexically_normal works on the text alone: "/clips/a/../b.mov" becomes
    // "/clips/b.mov".
    const std::filesystem::path absolute = std::filesystem::absolute(clip->path(), unknown);
    const std::string input = unknown ? clip->path() : absolute.lexically_normal().string();
    send_json(response, 200, {{"command", render_command(input, number.value(), options_given)},
                              {"stats_command", stats_command(input, options_given)},
                              {"job", render_job(input, number.value(), settings.value(), options.levels)}});
}

}  // namespace vistrace
