#include "render/view/view_server.h"

#include <httplib.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "emuhost/rgb_conversion.h"
#include "host/settings_table.h"
#include "render/media/png/png_writer.h"
#include "render/qc/stats_writer.h"
#include "render/view/access_guard.h"
#include "render/view/clip_graphs.h"
#include "render/view/monitor_view.h"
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
// Threads that convert one picture into RGBA.
constexpr int32_t RGBA_THREADS = 4;
// Rows of figures per graph event.
constexpr size_t ROWS_PER_EVENT = 1000;

void send_json(httplib::Response& response, int status, const nlohmann::json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void send_error(httplib::Response& response, int status, const std::string& message) {
    send_json(response, status, {{"error", message}});
}

QueryParameters query_of(const httplib::Request& request) {
    return QueryParameters(request.params.begin(), request.params.end());
}

// RGBA bytes of a host frame, converted as the renderer's PNG output converts it. Runs of
// one colour (a monitor's background, flat areas of a picture) convert once; a few threads share the rows.
void append_rgba(std::string& out, const HostFrame& frame) {
    const size_t start = out.size();
    const auto width = static_cast<size_t>(frame.width());
    out.resize(start + width * static_cast<size_t>(frame.height()) * 4);
    auto convert_rows = [&frame, width, base = reinterpret_cast<uint8_t*>(out.data() + start)](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            const YcPixel* row = &frame.at(0, y);
            uint8_t* to = base + static_cast<size_t>(y) * width * 4;
            YcPixel last = row[0];
            RgbPixel colour = yc_to_rgb(last);
            for (size_t x = 0; x < width; ++x) {
                if (row[x].y != last.y || row[x].cb != last.cb || row[x].cr != last.cr) {
                    last = row[x];
                    colour = yc_to_rgb(last);
                }
                *to++ = colour.r;
                *to++ = colour.g;
                *to++ = colour.b;
                *to++ = 255;
            }
        }
    };
    if (frame.width() == 0) return;
    const int32_t parts = std::clamp(frame.height() / 64, 1, RGBA_THREADS);
    std::vector<std::thread> helpers;
    for (int32_t part = 1; part < parts; ++part) {
        helpers.emplace_back(convert_rows, frame.height() * part / parts, frame.height() * (part + 1) / parts);
    }
    convert_rows(0, frame.height() / parts);
    for (std::thread& helper : helpers) helper.join();
}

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
            {"host_colour", std::string(host_colour_name(use.host))},
            {"summary", colour_summary(use)},
            {"notice", colour_notice(use)}};
}

// One row of a graph: the frame, then min, mean, max and share outside legal of each component.
nlohmann::json graph_row(const BandStatistics& figures) {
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
    return error.find(frame + ":") != std::string::npos ? error : frame + ": " + error;
}

std::string event(const std::string& name, const nlohmann::json& data) {
    return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

}  // namespace

struct ViewServer::State {
    ViewClip& clip;
    ViewServerOptions options;
    GraphBoard graphs;
    httplib::Server server;
    std::unique_ptr<AccessGuard> guard;
    StreamTraits traits;  // as read for the default settings
    int32_t port = 0;

    State(ViewClip& clip, ViewServerOptions options) : clip(clip), options(std::move(options)), graphs(clip) {}

    int64_t last_frame() const { return clip.frame_count() ? *clip.frame_count() - 1 : INT32_MAX; }

    Result<ViewSettings> settings_of(const httplib::Request& request) const {
        return parse_view_settings(query_of(request), ViewSettings{}, traits.width, traits.height);
    }

    Result<int64_t> frame_of(const httplib::Request& request) const {
        return parse_whole_number(query_of(request), "frame", 0, last_frame());
    }

    void routes();
    void clip_info(httplib::Response& response);
    void frame(const httplib::Request& request, httplib::Response& response);
    void monitor_png(const httplib::Request& request, httplib::Response& response);
    void graph_stream(const httplib::Request& request, httplib::Response& response);
    void figures_export(const httplib::Request& request, httplib::Response& response);
    void command_export(const httplib::Request& request, httplib::Response& response);
};

ViewServer::ViewServer(ViewClip& clip, ViewServerOptions options)
    : state_(std::make_unique<State>(clip, std::move(options))) {}

ViewServer::~ViewServer() = default;

Result<std::string> ViewServer::bind() {
    State& state = *state_;
    Result<StreamTraits> traits = state.clip.traits(view_host_colour(state.options.start));
    if (!traits.ok()) return Failure{traits.error()};
    state.traits = traits.value();
    const std::string& address = state.options.listen;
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
    std::vector<std::string> hosts{"127.0.0.1:" + port, "localhost:" + port, "[::1]:" + port};
    const bool ipv6 = address.find(':') != std::string::npos;
    const std::string named = (ipv6 ? "[" + address + "]" : address) + ":" + port;
    if (std::find(hosts.begin(), hosts.end(), named) == hosts.end()) hosts.push_back(named);
    state.guard = std::make_unique<AccessGuard>(make_token(), hosts);
    state.routes();
    const bool loopback = address == "127.0.0.1" || address == "::1" || address == "localhost";
    return "http://" + (loopback ? hosts.front() : named) + "/?token=" + state.guard->token();
}

void ViewServer::run() { state_->server.listen_after_bind(); }

void ViewServer::stop() { state_->server.stop(); }

void ViewServer::State::routes() {
    server.new_task_queue = [] { return new httplib::ThreadPool(SERVER_THREADS); };
    server.set_keep_alive_timeout(2);
    server.set_keep_alive_max_count(1000);
    server.set_read_timeout(5, 0);
    server.set_payload_max_length(64 * 1024);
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
        if (verdict == AccessGuard::Verdict::AllowedByQuery) response.set_header("Set-Cookie", guard->cookie());
        response.set_header("Cache-Control", "no-store");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("X-Frame-Options", "DENY");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
        std::string message = "internal error";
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
            auto serve = [&asset](const httplib::Request&, httplib::Response& response) {
                response.set_content(asset.body.data(), asset.body.size(), std::string(asset.type).c_str());
            };
            server.Get(path == "/index.html" ? "/" : path, serve);
        }
    }
    server.Get("/api/clip", [this](const httplib::Request&, httplib::Response& response) { clip_info(response); });
    server.Get("/api/frame", [this](const httplib::Request& request, httplib::Response& response) { frame(request, response); });
    server.Get("/api/monitor.png",
               [this](const httplib::Request& request, httplib::Response& response) { monitor_png(request, response); });
    server.Get("/api/graphs",
               [this](const httplib::Request& request, httplib::Response& response) { graph_stream(request, response); });
    server.Get("/api/figures",
               [this](const httplib::Request& request, httplib::Response& response) { figures_export(request, response); });
    server.Get("/api/export",
               [this](const httplib::Request& request, httplib::Response& response) { command_export(request, response); });
    server.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
        if (response.status == 404 && response.body.empty()) send_error(response, 404, request.path + ": no such page");
    });
}

void ViewServer::State::clip_info(httplib::Response& response) {
    nlohmann::ordered_json start = settings_json(options.start.values);
    start["every-line"] = options.start.every_line;
    nlohmann::ordered_json frame_count =
        clip.frame_count() ? nlohmann::ordered_json(*clip.frame_count()) : nlohmann::ordered_json(nullptr);
    // Ordered, so the page lays out the settings in the table's order.
    const nlohmann::ordered_json body =
              {{"name", clip.name()},
               {"width", traits.width},
               {"height", traits.height},
               {"frame_count", frame_count},
               {"frame_rate", traits.frame_rate},
               {"interlace", std::string(1, traits.interlace)},
               {"colour", colour_facts(traits)},
               {"levels", options.levels == LevelMapping::Codes ? "codes" : "nominal"},
               {"schema", settings_schema()},
               {"start", start}};
    response.set_content(body.dump(), "application/json");
}

// The picture (unless picture=0), the monitor and the figures of one frame, in one answer:
// a little-endian 32-bit length, that many bytes of JSON, then the RGBA bytes of each picture.
void ViewServer::State::frame(const httplib::Request& request, httplib::Response& response) {
    Result<int64_t> number = frame_of(request);
    if (!number.ok()) return send_error(response, 400, number.error());
    Result<ViewSettings> settings = settings_of(request);
    if (!settings.ok()) return send_error(response, 400, settings.error());
    const bool with_picture = request.get_param_value("picture") != "0";
    Result<SessionFrame> rendered = clip.frame(number.value(), settings.value());
    if (!rendered.ok()) return send_error(response, 422, frame_failure(number.value(), rendered.error()));
    const SessionFrame& frame = rendered.value();
    Result<StreamTraits> read_with = clip.traits(view_host_colour(settings.value()));
    const StreamTraits& frame_traits = read_with.ok() ? read_with.value() : traits;
    const nlohmann::json head = {
        {"frame", frame.number},
        {"time", frame_time(frame.number, frame_traits.frame_rate)},
        {"figures", nlohmann::json::parse(clip.figures_json(frame, settings.value()))},
        {"picture", with_picture ? nlohmann::json{{"width", frame.picture.width()}, {"height", frame.picture.height()}}
                                 : nlohmann::json(nullptr)},
        {"monitor", {{"width", frame.monitor.width()}, {"height", frame.monitor.height()}}}};
    const std::string text = head.dump();
    std::string body(4, '\0');
    const auto length = static_cast<uint32_t>(text.size());
    for (size_t i = 0; i < 4; ++i) body[i] = static_cast<char>((length >> (8 * i)) & 0xff);
    body += text;
    if (with_picture) append_rgba(body, frame.picture);
    append_rgba(body, frame.monitor);
    response.set_content(std::move(body), "application/octet-stream");
}

void ViewServer::State::monitor_png(const httplib::Request& request, httplib::Response& response) {
    Result<int64_t> number = frame_of(request);
    if (!number.ok()) return send_error(response, 400, number.error());
    Result<ViewSettings> settings = settings_of(request);
    if (!settings.ok()) return send_error(response, 400, settings.error());
    Result<SessionFrame> rendered = clip.frame(number.value(), settings.value());
    if (!rendered.ok()) return send_error(response, 422, frame_failure(number.value(), rendered.error()));
    Result<std::vector<uint8_t>> png = png_bytes(rendered.value().monitor);
    if (!png.ok()) return send_error(response, 500, png.error());
    response.set_content(reinterpret_cast<const char*>(png.value().data()), png.value().size(), "image/png");
    response.set_header("Content-Disposition",
                        "attachment; filename=\"monitor-" + std::to_string(number.value()) + ".png\"");
}

void ViewServer::State::graph_stream(const httplib::Request& request, httplib::Response& response) {
    Result<ViewSettings> settings = settings_of(request);
    if (!settings.ok()) return send_error(response, 400, settings.error());
    std::shared_ptr<GraphBoard::Watch> watch = graphs.watch(settings.value());
    auto sent = std::make_shared<size_t>(0);
    auto opened = std::make_shared<bool>(false);
    const ScopeFamily family = settings.value().values.checks[CHECK_VECTORSCOPE] ? ScopeFamily::Vectorscope
                               : settings.value().values.checks[CHECK_RGB]       ? ScopeFamily::RgbWaveform
                                                                                 : ScopeFamily::YcWaveform;
    response.set_header("X-Accel-Buffering", "no");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, watch, sent, opened, family](size_t, httplib::DataSink& sink) {
            if (!*opened) {
                *opened = true;
                nlohmann::json names = nlohmann::json::array();
                for (const std::string_view name : component_names(family)) names.push_back(std::string(name));
                const std::string start = event("start", {{"components", names}, {"frame_count", clip.frame_count() ? nlohmann::json(*clip.frame_count()) : nlohmann::json(nullptr)}});
                return sink.write(start.data(), start.size());
            }
            ClipGraphs::Snapshot snapshot = watch->graphs().since(*sent, GRAPH_WAIT);
            std::string text;
            for (size_t at = 0; at < snapshot.figures.size(); at += ROWS_PER_EVENT) {
                nlohmann::json rows = nlohmann::json::array();
                const size_t end = std::min(snapshot.figures.size(), at + ROWS_PER_EVENT);
                for (size_t i = at; i < end; ++i) rows.push_back(graph_row(snapshot.figures[i]));
                text += event("figures", {{"rows", std::move(rows)}});
            }
            *sent += snapshot.figures.size();
            const nlohmann::json total =
                snapshot.frame_count ? nlohmann::json(*snapshot.frame_count) : nlohmann::json(nullptr);
            if (!snapshot.figures.empty()) text += event("progress", {{"done", *sent}, {"total", total}});
            if (snapshot.finished && *sent == snapshot.total_so_far) {
                text += snapshot.error.empty() ? event("done", {{"frames", *sent}})
                                               : event("failed", {{"error", snapshot.error}, {"frames", *sent}});
                if (!sink.write(text.data(), text.size())) return false;
                sink.done();
                return true;
            }
            if (text.empty()) text = ":\n\n";  // shows whether the page is still there
            return sink.write(text.data(), text.size());
        },
        [watch](bool) {});
}

void ViewServer::State::figures_export(const httplib::Request& request, httplib::Response& response) {
    Result<ViewSettings> settings = settings_of(request);
    if (!settings.ok()) return send_error(response, 400, settings.error());
    const std::string format = request.get_param_value("format");
    if (format != "csv" && format != "jsonl") return send_error(response, 400, "format=" + format + ": csv or jsonl");
    std::shared_ptr<ClipGraphs> pass = graphs.find(settings.value());
    if (!pass) return send_error(response, 409, "the graphs of this band are not being computed; open the page first");
    const ClipGraphs::Snapshot snapshot = pass->since(0, std::chrono::milliseconds(0));
    Result<StreamTraits> read_with = clip.traits(view_host_colour(settings.value()));
    const StatsColour colour = stats_colour_of((read_with.ok() ? read_with.value() : traits).colour);
    std::string body;
    if (format == "csv" && !snapshot.figures.empty()) body = stats_csv_header(snapshot.figures.front().family) + "\n";
    for (const BandStatistics& figures : snapshot.figures) {
        body += (format == "csv" ? stats_csv_row(figures, options.levels, colour) : stats_json(figures, options.levels, colour)) + "\n";
    }
    response.set_content(std::move(body), format == "csv" ? "text/csv; charset=utf-8" : "application/x-ndjson");
    response.set_header("Content-Disposition", "attachment; filename=\"figures." + format + "\"");
}

void ViewServer::State::command_export(const httplib::Request& request, httplib::Response& response) {
    Result<int64_t> number = frame_of(request);
    if (!number.ok()) return send_error(response, 400, number.error());
    Result<ViewSettings> settings = settings_of(request);
    if (!settings.ok()) return send_error(response, 400, settings.error());
    const std::vector<std::string> options_given = render_options(settings.value());
    send_json(response, 200, {{"command", render_command(clip.path(), number.value(), options_given)},
                              {"stats_command", stats_command(clip.path(), options_given)},
                              {"job", render_job(clip.path(), number.value(), settings.value(), options.levels)}});
}

}  // namespace vistrace
