#include "render/session/session.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "emuhost/own_instance.h"
#include "emuhost/rgb_conversion.h"
#include "host/filter_table.h"
#include "render/base/run_parts.h"
#include "render/session/band_geometry.h"
#include "render/files/output_set.h"
#include "render/pipeline/render_loop.h"
#include "render/pipeline/threaded_input.h"
#include "render/pipeline/threaded_output.h"
#include "render/media/frame_selection.h"
#include "render/qc/band_report.h"
#include "render/qc/qc_report_html.h"
#include "render/qc/qc_report_json.h"
#include "render/qc/qc_tap.h"
#include "render/qc/damage_report.h"
#include "render/qc/run_summary.h"
#include "render/compose/light_scale.h"
#include "render/compose/side_by_side.h"
#include "render/qc/stats_writer.h"
#include "render/session/open_media.h"
#include "render/session/position_stage.h"
#include "render/session/split_plugin.h"
#include "scope/measured_band.h"
#include "vistrace_version.h"

namespace vistrace {

namespace {

// Frames each side of the plug-in in the threaded reader and writer.
constexpr size_t PIPELINE_FRAMES = 3;
// Frames frame() reads ahead of the one asked for: at most this many, in at most a quarter of the cache.
constexpr size_t MAX_READ_AHEAD = 8;
// A frame this few after the next one the input reads is read on to, holding those between, not sought.
constexpr int32_t READ_ON_FRAMES = 16;
// Fewer lines than this a thread are measured on one.
constexpr int32_t LINES_PER_THREAD = 64;

// The number of frames the run will write, where known.
std::optional<int64_t> frames_to_render(std::optional<int64_t> count, const FrameRange& frames) {
    if (!count) return std::nullopt;
    const int64_t end = frames.last ? std::min<int64_t>(int64_t{*frames.last} + 1, *count) : *count;
    return std::max<int64_t>(0, end - frames.first);
}

bool writes_frames(const RenderJob& job) { return !job.output.empty() && job.output != "/dev/null"; }

RunOutcome ended(RunEnd end, std::string message = {}) { return RunOutcome{end, std::move(message), 0, false, {}, {}}; }

// The stream as the run read it, for the QC report.
QcStream qc_stream(const std::string& name, const StreamTraits& traits, LevelMapping levels) {
    QcStream stream;
    stream.input = name;
    stream.width = traits.width;
    stream.height = traits.height;
    stream.frame_rate = traits.frame_rate;
    stream.bit_depth = traits.encoding.bit_depth;
    const bool rgb = traits.colour.family_rgb;
    stream.matrix = rgb ? "rgb" : std::string(colour_matrix_name(traits.colour.matrix));
    stream.range = rgb ? "full" : std::string(colour_range_name(traits.colour.range));
    stream.transfer = colour_transfer_name(traits.colour.transfer);
    stream.primaries = colour_primaries_name(traits.colour.primaries);
    stream.matrix_source = colour_source_name(traits.colour.matrix_source);
    stream.range_source = colour_source_name(traits.colour.range_source);
    stream.transfer_source = colour_source_name(traits.colour.transfer_source);
    stream.primaries_source = colour_source_name(traits.colour.primaries_source);
    stream.levels = level_mapping_name(levels);
    stream.host_colour = host_colour_name(traits.colour.host);
    return stream;
}

// One plug-in instance of a run, on a host of its own holding the run's
// settings, with the taps that see the frames it traces.
struct PluginInstanceLane {
    explicit PluginInstanceLane(const EmulatedHost& settings) : host(GetFilterTable(), own_instance()) {
        apply_settings(host_settings(settings), host);
        host.init();
    }
    ~PluginInstanceLane() { host.exit(); }
    PluginInstanceLane(const PluginInstanceLane&) = delete;
    PluginInstanceLane& operator=(const PluginInstanceLane&) = delete;

    EmulatedHost host;
    std::optional<BandGeometry> geometry;
    std::optional<BandReport> report;
    std::optional<QcTap> qc;
    std::optional<PositionStage> position;
};

// measure_band with the lines shared among `threads`: the figures are whole numbers, so the shares add up
// to exactly the figures of the whole band.
BandStatistics measure_band_shared(int32_t number, const HostFrame& picture, const ScopeSettings& settings,
                                   LevelMapping levels, int32_t threads) {
    const int32_t parts = std::clamp(settings.line_count / LINES_PER_THREAD, 1, std::max(threads, 1));
    if (parts == 1) return measure_band(number, picture, settings, levels);
    std::vector<BandStatistics> shares(static_cast<size_t>(parts));
    const auto measure = [&](int32_t part) {
        ScopeSettings share = settings;
        share.first_line = settings.first_line + settings.line_count * part / parts;
        share.line_count = settings.first_line + settings.line_count * (part + 1) / parts - share.first_line;
        shares[static_cast<size_t>(part)] = measure_band(number, picture, share, levels);
    };
    run_parts(parts, measure);
    BandStatistics band = shares.front();
    band.first_line = settings.first_line;
    band.line_count = settings.line_count;
    for (size_t i = 1; i < shares.size(); ++i) {
        band.samples += shares[i].samples;
        for (size_t c = 0; c < band.components.size(); ++c) {
            ComponentFigures& whole = band.components[c];
            const ComponentFigures& share = shares[i].components[c];
            whole.minimum = std::min(whole.minimum, share.minimum);
            whole.maximum = std::max(whole.maximum, share.maximum);
            whole.sum += share.sum;
            whole.outside_legal += share.outside_legal;
            whole.outside_nominal += share.outside_nominal;
        }
    }
    return band;
}

}  // namespace

RgbPicture rgb_picture(const HostFrame& frame) {
    RgbPicture picture{frame.width(), frame.height(), {}};
    picture.bytes.resize(size_t{3} * static_cast<size_t>(frame.width()) * static_cast<size_t>(frame.height()));
    std::vector<RgbPixel> row(static_cast<size_t>(frame.width()));
    uint8_t* out = picture.bytes.data();
    for (int32_t y = 0; y < frame.height(); ++y) {
        convert_yc_row_to_rgb(row.data(), &frame.at(0, y), frame.width());
        for (const RgbPixel& pixel : row) {
            *out++ = pixel.r;
            *out++ = pixel.g;
            *out++ = pixel.b;
        }
    }
    return picture;
}

Session::Session(RenderJob job, MessageSink messages, std::unique_ptr<FrameInput> input, size_t cache_bytes,
                 std::optional<int32_t> decoder_threads, std::unique_ptr<std::atomic<int>> give_up)
    : job_(std::move(job)), messages_(std::move(messages)), input_(std::move(input)), decoder_threads_(decoder_threads),
      give_up_(std::move(give_up)),
      input_name_(input_->name()), traits_(input_->traits()),
      light_meter_(light_meter_for(traits_, job_.nits_above)), frame_count_(input_->frame_count()),
      host_(std::make_unique<EmulatedHost>(GetFilterTable(), split_plugin(plugin_threads(job_.threads)))),
      cache_(cache_bytes) {}

Session::~Session() {
    if (initialised_) host_->exit();
}

Result<std::unique_ptr<Session>> Session::open(const RenderJob& job, MessageSink messages, const StopToken& stop,
                                               size_t cache_bytes, FrameAccess access) {
    const std::optional<int32_t> decoder_threads =
        access == FrameAccess::Random ? std::optional<int32_t>(random_access_decoder_threads(job.threads)) : std::nullopt;
    auto give_up = std::make_unique<std::atomic<int>>(0);
    Result<std::unique_ptr<FrameInput>> input = open_input(job, stop, decoder_threads, StopToken(give_up.get()));
    if (!input.ok()) return Failure{input.error()};
    return std::unique_ptr<Session>(new Session(job, std::move(messages), std::move(input.value()), cache_bytes,
                                                decoder_threads, std::move(give_up)));
}

void Session::say(const std::string& line) const {
    if (messages_) messages_(line);
}

RunOutcome Session::run(const StopToken& stop) {
    if (!input_) return ended(RunEnd::Failed, "the session's run has already been made");
    const RenderJob& job = job_;
    const auto failed = [&stop](RunEnd end, const std::string& message) {
        return stop.stop_requested() ? ended(RunEnd::Stopped) : ended(end, message);
    };
    const Result<FrameRange> resolved = resolve_frame_range(job.frames, *input_);
    if (!resolved.ok()) return ended(RunEnd::Refused, resolved.error());
    const FrameRange frames = resolved.value();
    const Result<AliasCheck> aliases = check_aliases(job, frames, *input_);
    if (!aliases.ok()) return failed(RunEnd::Failed, aliases.error());
    if (const Status distinct = aliases.value().check(); !distinct.ok()) return ended(RunEnd::Refused, distinct.error());
    // Files a playlist names as it is read are checked as they are opened.
    input_->refuse_files(
        [&checked = aliases.value()](const std::string& path) { return checked.check_input(path, "input " + path); });
    const std::string notice = colour_notice(traits_.colour);
    if (!notice.empty()) say(input_name_ + ": " + notice);
    EmulatedHost& host = *host_;
    apply_settings(job.settings, host);
    const std::optional<std::vector<LightMark>> light_marks = run_light_scale(job.light_scale, traits_, host);
    if (job.light_scale != LightScaleChoice::Auto && job.light_scale != LightScaleChoice::Off && !light_marks) {
        say("warning: --light-scale has no effect here: it is drawn beside the YC waveform of PQ and HLG input "
            "handed over coded");
    }
    // The HDR reference white is the guide, unless the user placed the guides.
    if (light_marks && !job.guide_levels_given) guide_on_reference_white(host, traits_, job.guide_display_given);
    // The band is in the frame's pixels: checked before anything is made, where the size is known already.
    std::string measured;
    if (traits_.width > 0) {
        const Status band = resolve_band(host, job.band_given, job.every_line, traits_.width, traits_.height);
        if (!band.ok()) return ended(RunEnd::Refused, band.error());
        measured = "; measures " + measured_lines(host, traits_.width, traits_.height);
    }
    if (!job.quiet && (!job.input.empty() || is_hdr(traits_.colour.transfer))) {
        const std::string light = light_metadata_summary(traits_.light);
        say(input_name_ + ": " + colour_summary(traits_.colour) + (light.empty() ? "" : "; " + light) + measured);
    }

    // Outputs take their names only when all of them are complete; until then,
    // and whatever ends the run, only temporaries exist. The output (and its
    // threads) ends before the set abandons its files.
    OutputSet outputs;
    for (const NamedFile& file : aliases.value().inputs()) outputs.add_input(file.identity, file.label);
    StreamTraits output_traits = traits_;
    output_traits.keeps_input_colour = is_on(host.check(CHECK_POSITION)) && !job.side_by_side &&
                                       is_hdr(traits_.colour.transfer) && hands_over_codes(traits_.colour);
    Result<std::unique_ptr<FrameOutput>> opened_output = open_output(outputs, job, output_traits);
    if (!opened_output.ok()) return failed(RunEnd::Failed, opened_output.error());
    std::unique_ptr<FrameOutput> output = std::move(opened_output.value());
    std::unique_ptr<FrameInput> input = std::move(input_);
    if (job.threads != 1) {
        // Reading and writing run beside the plug-in, a few frames ahead and behind.
        input = std::make_unique<ThreadedInput>(std::move(input), conversion_threads(job.threads), PIPELINE_FRAMES);
        if (writes_frames(job)) {
            output = std::make_unique<ThreadedOutput>(std::move(output), conversion_threads(job.threads),
                                                      PIPELINE_FRAMES);
        }
    }
    std::unique_ptr<StatsWriter> stats;
    if (!job.stats.empty()) {
        Result<std::unique_ptr<StatsWriter>> opened = StatsWriter::open(outputs, job.stats, job.stats_format, job.levels);
        if (!opened.ok()) return failed(RunEnd::Failed, opened.error());
        stats = std::move(opened.value());
        stats->set_colour(stats_colour_of(traits_.colour, job.nits_above));
        stats->set_light(light_meter_.has_value());
    }
    // The HTML report draws the band's figures of every frame, gathered as the run measures them.
    std::optional<BandSeries> series;
    if (qc_report_format_of(job.report) == QcReportFormat::Html) series.emplace(job.levels, job.nits_above);
    std::optional<RunSummary> summary;
    if (job.summary) {
        summary.emplace(job.levels);
        summary->set_light(job.nits_above, traits_.light.content);
    }
    std::optional<QcRun> qc_run;
    if (job.verdict()) {
        Result<QcLimits> limits = limits_named(job.limits.value_or("r103"));
        if (!limits.ok()) return ended(RunEnd::Refused, limits.error());
        qc_run.emplace(std::move(limits.value()), 1.0 / frames_per_second(traits_));
    }
    OutputTarget* report_file = nullptr;
    if (!job.report.empty()) {
        Result<OutputTarget*> opened = outputs.open(job.report, "--report " + job.report);
        if (!opened.ok()) return failed(RunEnd::Failed, opened.error());
        if (opened.value()->stream() == nullptr) return failed(RunEnd::Failed, opened.value()->write_error().message);
        report_file = opened.value();
    }

    // Every frame is traced on its own, so frames go to several plug-in
    // instances side by side, each with its own host (holding the run's
    // settings), scratch and taps.
    // The verdict's figures go on in frame order, each frame compared with the one before.
    std::optional<QcSequence> qc_sequence;
    std::optional<SignalScale> qc_scale;
    if (qc_run) {
        // The picture as the plug-in is handed it: in the stream's matrix, or converted into BT.601.
        const ColourMatrix matrix =
            traits_.colour.host == HostColour::Coded ? traits_.colour.matrix : ColourMatrix::Bt601;
        qc_scale = signal_scale(traits_.encoding, matrix);
        qc_sequence.emplace(*qc_run, *qc_scale);
    }
    const HostFrame* marked = nullptr;  // of the frame being written, for the side-by-side view
    std::vector<std::unique_ptr<PluginInstanceLane>> lanes;
    std::vector<PluginLane> plugin_lanes;
    for (int32_t i = 0; i < (job.threads == 1 ? 1 : plugin_threads(job.threads)); ++i) {
        PluginInstanceLane& lane = *lanes.emplace_back(std::make_unique<PluginInstanceLane>(host));
        PluginLane& plugin = plugin_lanes.emplace_back(PluginLane{&lane.host, {}});
        lane.geometry.emplace(lane.host, job.band_given, job.every_line);
        plugin.taps.push_back(&*lane.geometry);
        if (stats || summary || series) {
            lane.report.emplace(lane.host, job.levels, stats.get(), summary ? &*summary : nullptr,
                                series ? &*series : nullptr, light_meter_);
            plugin.taps.push_back(&*lane.report);
        }
        if (qc_sequence) {
            lane.qc.emplace(lane.host, job.qc_area, *qc_scale, *qc_sequence, qc_run->limits());
            plugin.taps.push_back(&*lane.qc);
        }
        if (job.side_by_side) {
            lane.position.emplace(lane.host, &marked);
            plugin.taps.push_back(&*lane.position);
        }
    }
    DamageReport damage;  // in frame order, beside the lanes
    FrameOutput* destination = output.get();
    std::optional<SideBySideOutput> side_by_side;
    if (job.side_by_side) {
        side_by_side.emplace(*destination, [&marked]() -> const HostFrame& { return *marked; },
                             host_band_request(host).vertical);
        destination = &*side_by_side;
    }
    // The scale goes beside the monitor before the picture is put beside both.
    std::optional<LightScaleOutput> scale;
    if (light_marks) {
        scale.emplace(*destination, host, *light_marks);
        destination = &*scale;
    }
    std::vector<FrameTap*> ordered_taps{&damage};
    // Where nothing marks, shows or measures the whole picture, only the band's
    // rows are converted (and the row to each side the verdict's low-pass reads).
    const bool whole_picture = job.every_line || job.side_by_side || is_on(host.check(CHECK_POSITION)) ||
                               (qc_run && job.qc_area == QcArea::Picture);
    if (!whole_picture) input->convert_only(band_rows(host, qc_run ? 1 : 0));
    Progress progress(progress_wanted(job.quiet), frames_to_render(frame_count_, frames));
    const Result<RenderedFrames> rendered =
        render_frames(*input, *destination, plugin_lanes, frames, progress, stop, ordered_taps);
    lanes.clear();
    progress.finish();
    // A reader downstream that went away ends the run quietly; the temporaries go with the set.
    const auto write_failed = [&](const std::string& message) {
        return outputs.reader_gone() ? ended(RunEnd::ReaderGone) : failed(RunEnd::Failed, message);
    };
    if (stop.stop_requested()) return ended(RunEnd::Stopped);
    if (!rendered.ok()) return write_failed(rendered.error());
    if (const Status finished = destination->finish(); !finished.ok()) return write_failed(finished.error());
    if (stats) {
        if (const Status written = stats->finish(); !written.ok()) return write_failed(written.error());
    }
    std::optional<QcReport> qc_report;
    if (qc_run) {
        qc_report = qc_run->report(qc_stream(input_name_, traits_, job.levels), qc_sequence->settings(),
                                   "vistrace-render " VISTRACE_VERSION);
    }
    if (report_file != nullptr) {
        const std::string text = series ? qc_report_html(*qc_report, *series, job.to_json())
                                        : qc_report_text(*qc_report, job.qc_frames);
        if (std::fwrite(text.data(), 1, text.size(), report_file->stream()) != text.size()) {
            return failed(RunEnd::Failed, report_file->write_error().message);
        }
    }
    if (stop.stop_requested()) return ended(RunEnd::Stopped);
    if (const Status committed = outputs.commit(); !committed.ok()) return write_failed(committed.error());
    // Frames asked for past the end of the material: say what the run did render.
    const int64_t last_rendered = rendered.value().last;
    if (frames.last && last_rendered < *frames.last) {
        say("notice: " + input_name_ + " ends before frame " + std::to_string(*frames.last) + "; rendered frames " +
            std::to_string(frames.first) + " to " + std::to_string(last_rendered) + " (" +
            std::to_string(rendered.value().written) + " in all)");
    }
    if (const std::string notice = destination->notice(); !notice.empty()) say("notice: " + notice);
    for (const std::string& line : damage.warnings(input_name_)) say("warning: " + line);
    if (const std::string warning = input->warning(); !warning.empty()) say("warning: " + warning);
    RunOutcome outcome{RunEnd::Done, {}, rendered.value().written, damage.any() || input->damaged(), {},
                       std::move(qc_report)};
    if (summary) outcome.summary = summary->table() + damage.summary_line();
    return outcome;
}

std::string Session::band_json(const SessionFrame& shown) const {
    return stats_json(shown.band, job_.levels, stats_colour_of(traits_.colour, job_.nits_above), shown.facts);
}

void Session::read_ahead() {
    if (reading_ahead_ || job_.threads == 1) return;
    const size_t frame_bytes = size_t{6} * static_cast<size_t>(std::max(traits_.width + 16, 1)) *
                               static_cast<size_t>(std::max(traits_.height + 4, 1));
    const size_t ahead = std::clamp<size_t>(cache_.limit() / 4 / frame_bytes, 1, MAX_READ_AHEAD);
    input_ = std::make_unique<ThreadedInput>(std::move(input_), conversion_threads(job_.threads), ahead);
    reading_ahead_ = true;
}

Status Session::position_input(int32_t number) {
    if (next_read_ == number && !position_lost_) return Done{};
    if (next_read_ < number && number - next_read_ <= READ_ON_FRAMES && !position_lost_) {
        // Frames read ahead already, or a decode on from here: cheaper than a seek, and they are held.
        while (next_read_ < number) {
            Result<std::optional<int32_t>> read = read_next(static_cast<int32_t>(next_read_));
            if (!read.ok()) return Failure{read.error()};
            if (!read.value()) return Done{};
        }
        if (next_read_ == number) return Done{};
    }
    if (input_->seek(number).ok()) {
        next_read_ = number;
        position_lost_ = false;
        return Done{};
    }
    if (next_read_ > number) {
        // An input that cannot seek: back to its start, where it is a file that can be opened again.
        if (job_.input == "-" || input_->files().empty()) {
            return Failure{input_name_ + ": frame " + std::to_string(number) +
                           " is no longer held, and the input cannot go back to it"};
        }
        Result<std::unique_ptr<FrameInput>> reopened =
            open_input(job_, StopToken(), decoder_threads_, StopToken(give_up_.get()));
        if (!reopened.ok()) return Failure{reopened.error()};
        input_ = std::move(reopened.value());
        reading_ahead_ = false;
        read_ahead();
        next_read_ = 0;
        position_lost_ = false;
    }
    Result<int64_t> skipped = input_->skip_to(number - next_read_, StopToken());
    if (!skipped.ok()) return Failure{skipped.error()};
    next_read_ += skipped.value();
    if (next_read_ < number) material_end_ = next_read_;
    return Done{};
}

Result<std::optional<int32_t>> Session::read_next(int32_t expected) {
    Result<bool> got = input_->read(incoming_);
    if (!got.ok()) {
        position_lost_ = position_lost_ || seeking_given_up();
        return Failure{got.error()};
    }
    if (!got.value()) {
        material_end_ = expected;
        return std::optional<int32_t>();
    }
    // A frame the material lacks (damage) is passed over: what came is the frame after it.
    FrameFacts facts = input_->facts().value_or(frame_facts_counted(*input_, expected));
    if (facts.number < expected || facts.number > INT32_MAX) facts.number = expected;
    const auto read = static_cast<int32_t>(facts.number);
    std::swap(cache_.slot(read), incoming_);
    facts_[read] = std::move(facts);
    next_read_ = read + 1;
    return std::optional<int32_t>(read);
}

Status Session::hold_frames(int32_t first, int32_t last) {
    cache_.use(first, last);
    for (int32_t number = std::max(first, 0); number <= last; ++number) {
        if (material_end_ && number >= *material_end_) break;
        if (cache_.find(number) != nullptr) continue;
        if (Status positioned = position_input(number); !positioned.ok()) return positioned;
        if (material_end_ && number >= *material_end_) break;
        if (cache_.find(number) != nullptr) continue;  // read on to
        Result<std::optional<int32_t>> read = read_next(number);
        if (!read.ok()) return Failure{read.error()};
        if (!read.value()) break;
        number = *read.value();
    }
    return Done{};
}

std::shared_ptr<HostFrame> Session::buffer(int32_t width, int32_t height) {
    // A buffer only the session holds is free; free ones of another size go.
    std::erase_if(buffers_, [width, height](const std::shared_ptr<HostFrame>& held) {
        return held.use_count() == 1 && (held->width() != width || held->height() != height);
    });
    for (const std::shared_ptr<HostFrame>& held : buffers_) {
        if (held.use_count() == 1) {
            // What the last holder did with it, on its thread, happens before it is written again.
            std::atomic_thread_fence(std::memory_order_acquire);
            return held;
        }
    }
    return buffers_.emplace_back(std::make_shared<HostFrame>(HostFrame::with_margin(width, height)));
}

Result<SessionFrame> Session::frame(int32_t number, const SettingValues& settings, FrameParts parts) {
    return frame(number, settings, LightScaleLook{job_.light_scale, job_.guide_levels_given, job_.guide_display_given},
                 parts);
}

Result<SessionFrame> Session::frame(int32_t number, const SettingValues& settings, const LightScaleLook& look,
                                    FrameParts parts) {
    if (!input_) return Failure{"the session's input went to its run"};
    if (number < 0) return Failure{input_name_ + ": frame " + std::to_string(number) + " does not exist"};
    read_ahead();
    EmulatedHost& host = *host_;
    apply_settings(settings, host);
    // As a run: the HDR reference white is the guide, unless the user placed the guides.
    const std::optional<std::vector<LightMark>> light_marks = run_light_scale(look.light_scale, traits_, host);
    if (light_marks && !look.guide_levels_given) guide_on_reference_white(host, traits_, look.guide_display_given);
    const int32_t span = traced_span(host.track(TRACK_SPAN));
    const int64_t last = std::min<int64_t>(int64_t{number} + span, INT32_MAX);
    if (Status held = hold_frames(std::max(number - span, 0), static_cast<int32_t>(last)); !held.ok()) {
        return Failure{held.error()};
    }
    std::shared_ptr<const HostFrame> current = cache_.share(number);
    if (current == nullptr) {
        if (!material_end_ || number < *material_end_) {
            return Failure{input_name_ + ": frame " + std::to_string(number) +
                           " is missing: the material lists it, but it did not decode (damaged)"};
        }
        if (frame_count_ && *material_end_ < *frame_count_) {
            return Failure{input_name_ + ": frame " + std::to_string(number) +
                           " cannot be read: the material ends before it, though it listed " + std::to_string(*frame_count_) +
                           " frames when it was opened (cut off, or the file changed since)"};
        }
        return Failure{input_name_ + ": frame " + std::to_string(number) + " does not exist; the material has " +
                       std::to_string(*material_end_) + " frames"};
    }
    if (Status band = resolve_band(host, job_.band_given, job_.every_line, current->width(), current->height());
        !band.ok()) {
        return Failure{band.error()};
    }
    if (!initialised_) {
        host.init();
        initialised_ = true;
    }
    SessionFrame shown;
    shown.number = number;
    shown.picture = current;
    shown.facts.number = number;
    if (const auto facts = facts_.find(number); facts != facts_.end()) shown.facts = facts->second;
    const ScopeSettings band_settings = host_scope_settings(host, current->width(), current->height());
    // The band's figures beside the plug-in's drawing, which reads the frame from a copy of its own.
    std::jthread figures([&] {
        shown.band = measure_band_shared(number, *current, band_settings, job_.levels, plugin_threads(job_.threads));
        if (light_meter_) shown.band.light = light_meter_->measure(*current, band_settings);
    });
    host.set_frame_source([this](int32_t wanted) { return cache_.find(wanted); });
    if (parts.marked) {
        PositionStage position(host);
        if (Status marked = position.see(shown.facts, *current); !marked.ok()) return Failure{marked.error()};
        shown.marked = position.marked();
    }
    const std::shared_ptr<HostFrame> edit = buffer(current->width(), current->height());
    const std::shared_ptr<HostFrame> temp = buffer(current->width(), current->height());
    edit->copy_picture_from(current->data(), current->stride());
    const EmulatedHost::Outcome outcome = host.process(number, *edit, *temp);
    host.set_frame_source(nullptr);
    shown.monitor = outcome.result_in_temp ? temp : edit;
    shown.drawn_with = host_settings(host);
    if (light_marks) {
        compose_light_scale(*shown.monitor, *light_marks, is_on(host.check(CHECK_VERTICAL)),
                            is_on(host.check(CHECK_INVERT)), shown.scaled_monitor);
    }
    figures.join();
    return shown;
}

}  // namespace vistrace
