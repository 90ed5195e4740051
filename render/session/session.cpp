#include "render/session/session.h"

#include <algorithm>

#include "emuhost/own_instance.h"
#include "emuhost/rgb_conversion.h"
#include "render/base/fit_frame.h"
#include "host/filter_table.h"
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
#include "scope/measured_band.h"
#include "vistrace_version.h"

namespace vistrace {

namespace {

// Frames each side of the plug-in in the threaded reader and writer.
constexpr size_t PIPELINE_FRAMES = 3;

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
    std::optional<PositionStage> position;
};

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

Session::Session(RenderJob job, MessageSink messages, std::unique_ptr<FrameInput> input, size_t cache_bytes)
    : job_(std::move(job)), messages_(std::move(messages)), input_(std::move(input)),
      input_name_(input_->name()), traits_(input_->traits()),
      light_meter_(light_meter_for(traits_, job_.nits_above)), frame_count_(input_->frame_count()),
      host_(std::make_unique<EmulatedHost>(GetFilterTable(), own_instance())), cache_(cache_bytes) {}

Session::~Session() {
    if (initialised_) host_->exit();
}

Result<std::unique_ptr<Session>> Session::open(const RenderJob& job, MessageSink messages, const StopToken& stop,
                                               size_t cache_bytes) {
    Result<std::unique_ptr<FrameInput>> input = open_input(job, stop);
    if (!input.ok()) return Failure{input.error()};
    return std::unique_ptr<Session>(new Session(job, std::move(messages), std::move(input.value()), cache_bytes));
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
    std::optional<QcTap> qc_tap;
    if (qc_run) {
        // The picture as the plug-in is handed it: in the stream's matrix, or converted into BT.601.
        const ColourMatrix matrix =
            traits_.colour.host == HostColour::Coded ? traits_.colour.matrix : ColourMatrix::Bt601;
        qc_tap.emplace(host, job.qc_area, signal_scale(traits_.encoding, matrix), *qc_run);
    }
    // The verdict compares each frame with the one before, so it sees them in order.
    std::vector<FrameTap*> ordered_taps{&damage};
    if (qc_tap) ordered_taps.push_back(&*qc_tap);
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
        qc_report = qc_run->report(qc_stream(input_name_, traits_, job.levels), qc_tap->settings(),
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

Status Session::position_input(int32_t number) {
    if (next_read_ == number) return Done{};
    if (input_->seek(number).ok()) {
        next_read_ = number;
        return Done{};
    }
    if (next_read_ > number) {
        // An input that cannot seek: back to its start, where it is a file that can be opened again.
        if (job_.input == "-" || input_->files().empty()) {
            return Failure{input_name_ + ": frame " + std::to_string(number) +
                           " is no longer held, and the input cannot go back to it"};
        }
        Result<std::unique_ptr<FrameInput>> reopened = open_input(job_, StopToken());
        if (!reopened.ok()) return Failure{reopened.error()};
        input_ = std::move(reopened.value());
        next_read_ = 0;
    }
    Result<int64_t> skipped = input_->skip_to(number - next_read_, StopToken());
    if (!skipped.ok()) return Failure{skipped.error()};
    next_read_ += skipped.value();
    if (next_read_ < number) material_end_ = next_read_;
    return Done{};
}

Status Session::hold_frames(int32_t first, int32_t last) {
    cache_.use(first, last);
    for (int32_t number = std::max(first, 0); number <= last; ++number) {
        if (material_end_ && number >= *material_end_) break;
        if (cache_.find(number) != nullptr) continue;
        if (Status positioned = position_input(number); !positioned.ok()) return positioned;
        if (material_end_ && number >= *material_end_) break;
        Result<bool> got = input_->read(incoming_);
        if (!got.ok()) return Failure{got.error()};
        if (!got.value()) {
            material_end_ = number;
            break;
        }
        // A frame the material lacks (damage) is passed over: what came is the frame after it.
        FrameFacts facts = input_->facts().value_or(frame_facts_counted(*input_, number));
        if (facts.number < number || facts.number > INT32_MAX) facts.number = number;
        const auto read = static_cast<int32_t>(facts.number);
        std::swap(cache_.slot(read), incoming_);
        facts_[read] = std::move(facts);
        next_read_ = read + 1;
        number = read;
    }
    return Done{};
}

Result<SessionFrame> Session::frame(int32_t number, const SettingValues& settings) {
    if (!input_) return Failure{"the session's input went to its run"};
    if (number < 0) return Failure{input_name_ + ": frame " + std::to_string(number) + " does not exist"};
    EmulatedHost& host = *host_;
    apply_settings(settings, host);
    const int32_t span = traced_span(host.track(TRACK_SPAN));
    const int64_t last = std::min<int64_t>(int64_t{number} + span, INT32_MAX);
    if (Status held = hold_frames(std::max(number - span, 0), static_cast<int32_t>(last)); !held.ok()) {
        return Failure{held.error()};
    }
    const HostFrame* current = cache_.find(number);
    if (current == nullptr) {
        return Failure{input_name_ + ": frame " + std::to_string(number) + " does not exist; the material has " +
                       std::to_string(material_end_.value_or(0)) + " frames"};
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
    shown.picture = *current;
    shown.facts.number = number;
    if (const auto facts = facts_.find(number); facts != facts_.end()) shown.facts = facts->second;
    const ScopeSettings band_settings = host_scope_settings(host, current->width(), current->height());
    shown.band = measure_band(number, *current, band_settings, job_.levels);
    if (light_meter_) shown.band.light = light_meter_->measure(*current, band_settings);
    PositionStage position(host);
    host.set_frame_source([this](int32_t wanted) { return cache_.find(wanted); });
    if (Status marked = position.see(shown.facts, *current); !marked.ok()) return Failure{marked.error()};
    shown.marked = position.marked();
    fit_frame(edit_, current->width(), current->height());
    fit_frame(temp_, current->width(), current->height());
    edit_.copy_picture_from(current->data(), current->stride());
    const EmulatedHost::Outcome outcome = host.process(number, edit_, temp_);
    host.set_frame_source(nullptr);
    shown.monitor = outcome.result_in_temp ? temp_ : edit_;
    if (const std::optional<std::vector<LightMark>> marks = run_light_scale(job_.light_scale, traits_, host)) {
        compose_light_scale(shown.monitor, *marks, is_on(host.check(CHECK_VERTICAL)), is_on(host.check(CHECK_INVERT)),
                            shown.scaled_monitor);
    }
    return shown;
}

}  // namespace vistrace
