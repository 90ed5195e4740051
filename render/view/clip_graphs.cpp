#include "render/view/clip_graphs.h"

#include <algorithm>
#include <thread>

#include "host/filter_settings.h"
#include "render/pipeline/threaded_input.h"
#include "render/session/open_media.h"
#include "scope/scope_settings.h"

namespace vistrace {

namespace {

// Frames the pass's reader works ahead, on threads that convert (the band's rows only).
constexpr size_t READ_AHEAD_FRAMES = 3;
constexpr int32_t LANE_CONVERTERS = 1;
// The frame threads of a lane's decoder, where there are several lanes; one lane has a run's.
constexpr int32_t LANE_DECODER_THREADS = 2;
// Pictures a lane's decoder holds (its frame threads' and those they refer to), counted at 4:4:4.
constexpr size_t LANE_DECODED_PICTURES = 8;
// What the lanes of a pass hold at most: as many lanes as fit, one at least.
constexpr size_t GRAPH_BYTES = size_t{384} << 20;
// Finished passes kept beside those that pages watch.
constexpr size_t KEPT_FINISHED = 4;
// Lanes that measure parts of a clip side by side, each reading its own part, and the fewest frames worth one.
constexpr int64_t GRAPH_LANES = 3;
constexpr int64_t MIN_FRAMES_PER_LANE = 500;

// The settings the plug-in decodes for a frame of width x height, the band of every line where asked.
ScopeSettings band_settings(const ViewSettings& settings, int32_t width, int32_t height) {
    const SettingValues values = values_for_frame(settings, width, height);
    std::array<int32_t, CHECK_COUNT> checks{};
    for (size_t i = 0; i < checks.size(); ++i) checks[i] = values.checks[i] ? 1 : 0;
    return decode_scope_settings(values.tracks.data(), checks.data(), width, height);
}

// The rows the figures read: the band's, or all of them for columns.
RowBand measured_rows(const ViewSettings& settings, int32_t width, int32_t height) {
    const ScopeSettings scope = band_settings(settings, width, height);
    return scope.vertical() ? RowBand{0, height} : RowBand{scope.first_line, scope.line_count};
}

// Bytes a lane holds: the frames its reader works ahead on (the rows converted), and its decoder's pictures.
size_t lane_bytes(const StreamTraits& traits, const ViewSettings& settings) {
    const auto rows = static_cast<size_t>(measured_rows(settings, traits.width, traits.height).count);
    const size_t host_row = sizeof(YcPixel) * static_cast<size_t>(traits.width + 16);
    const size_t picture = static_cast<size_t>(traits.width) * static_cast<size_t>(traits.height) * 3 *
                           (traits.encoding.bit_depth > 8 ? 2 : 1);
    return (READ_AHEAD_FRAMES + LANE_CONVERTERS + 1) * rows * host_row + LANE_DECODED_PICTURES * picture;
}

}  // namespace

std::string graph_key(const ViewSettings& settings) {
    ViewSettings measured = settings;
    measured.look = {};
    // Settings that change the drawing only.
    for (const int32_t track : {TRACK_SPAN, TRACK_CHANNELS, TRACK_GUIDE1, TRACK_GUIDE2}) {
        measured.values.tracks[static_cast<size_t>(track)] = 0;
    }
    // The position display stays: it changes the host colour the frames are read with.
    for (const int32_t check : {CHECK_ROUND8, CHECK_CCIR601, CHECK_NO_JOIN, CHECK_INVERT, CHECK_GUIDES}) {
        measured.values.checks[static_cast<size_t>(check)] = false;
    }
    return settings_key(measured);
}

ClipGraphs::ClipGraphs(ViewClip& clip, const ViewSettings& settings)
    : clip_(clip), settings_(settings), worker_([this] { run(); }) {}

ClipGraphs::~ClipGraphs() {
    cancel();
    worker_.join();
}

void ClipGraphs::cancel() {
    cancelled_ = true;
    changed_.notify_all();
}

void ClipGraphs::run() {
    const std::optional<int64_t> count = clip_.frame_count();
    // Parts of a clip whose length is known go to lanes of their own, each from its own place in the
    // file, as many as the memory of the graphs holds.
    Result<StreamTraits> traits = clip_.traits(view_host_colour(settings_));
    const int64_t fit = traits.ok() ? static_cast<int64_t>(GRAPH_BYTES / std::max<size_t>(lane_bytes(traits.value(), settings_), 1))
                                    : 1;
    const int64_t lanes = count ? std::clamp<int64_t>(std::min(*count / MIN_FRAMES_PER_LANE, fit), 1, GRAPH_LANES) : 1;
    const int32_t decoder_threads = lanes == 1 ? library_threads(0) : LANE_DECODER_THREADS;
    {
        std::vector<std::jthread> workers;
        for (int64_t lane = 0; lane < lanes; ++lane) {
            const int64_t first = count ? *count * lane / lanes : 0;
            const std::optional<int64_t> end = count ? std::optional<int64_t>(*count * (lane + 1) / lanes) : std::nullopt;
            workers.emplace_back([this, first, end, decoder_threads] { measure_frames(first, end, decoder_threads); });
        }
    }
    const std::lock_guard<std::mutex> hold(lock_);
    finished_ = true;
    changed_.notify_all();
}

void ClipGraphs::measure_frames(int64_t first, std::optional<int64_t> end, int32_t decoder_threads) {
    auto fail = [this](std::string message) {
        const std::lock_guard<std::mutex> hold(lock_);
        if (error_.empty()) error_ = std::move(message);
        cancelled_ = true;  // the other lanes stop too
        changed_.notify_all();
    };
    const RenderJob job = clip_.job(view_host_colour(settings_));
    Result<std::unique_ptr<FrameInput>> opened = open_input(job, StopToken(), decoder_threads);
    if (!opened.ok()) return fail(opened.error());
    if (first > 0) {
        if (Status sought = opened.value()->seek(first); !sought.ok()) return fail(sought.error());
    }
    // Read and converted as the renderer's --stats run reads, a few frames ahead on threads of their own.
    std::unique_ptr<FrameInput> input =
        std::make_unique<ThreadedInput>(std::move(opened.value()), LANE_CONVERTERS, READ_AHEAD_FRAMES);
    input->convert_only([settings = settings_](int32_t width, int32_t height) -> std::optional<RowBand> {
        const RowBand rows = measured_rows(settings, width, height);
        return rows.count < height ? std::optional<RowBand>(rows) : std::nullopt;
    });
    // PQ and HLG: the light figures too, as --stats has them.
    const std::optional<LightMeter> light = light_meter_for(input->traits(), job.nits_above);
    HostFrame picture;
    std::optional<ScopeSettings> scope;
    for (int64_t number = first; !cancelled_ && (!end || number < *end); ++number) {
        clip_.wait_while_drawing(cancelled_);
        Result<bool> got = input->read(picture);
        if (!got.ok()) return fail("frame " + std::to_string(number) + ": " + got.error());
        if (!got.value()) break;
        // A frame the material lacks (damage) is passed over: what came is the frame after it.
        FrameFacts facts = input->facts().value_or(frame_facts_counted(*input, number));
        if (facts.number < number || facts.number > INT32_MAX) facts.number = number;
        number = facts.number;
        if (end && number >= *end) break;
        if (!scope) scope = band_settings(settings_, picture.width(), picture.height());
        BandStatistics figures = measure_band(static_cast<int32_t>(number), picture, *scope, clip_.levels());
        if (light) figures.light = light->measure(picture, *scope);
        const std::lock_guard<std::mutex> hold(lock_);
        figures_.push_back(figures);
        facts_.push_back(std::move(facts));
        changed_.notify_all();
    }
}

ClipGraphs::Snapshot ClipGraphs::since(size_t from, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, wait, [&] { return finished_ || cancelled_ || figures_.size() > from; });
    Snapshot snapshot;
    if (from < figures_.size()) {
        snapshot.figures.assign(figures_.begin() + static_cast<std::ptrdiff_t>(from), figures_.end());
        snapshot.facts.assign(facts_.begin() + static_cast<std::ptrdiff_t>(from), facts_.end());
    }
    snapshot.total_so_far = figures_.size();
    snapshot.frame_count = clip_.frame_count();
    snapshot.finished = finished_;
    snapshot.error = error_;
    return snapshot;
}

std::unique_ptr<GraphBoard::Watch> GraphBoard::watch(const ViewSettings& settings) {
    const std::string key = graph_key(settings);
    const std::lock_guard<std::mutex> hold(lock_);
    Entry& entry = entries_[key];
    if (!entry.graphs) entry.graphs = std::make_shared<ClipGraphs>(clip_, settings);
    ++entry.watchers;
    entry.last_used = ++uses_;
    return std::make_unique<Watch>(*this, entry.graphs, key);
}

std::shared_ptr<ClipGraphs> GraphBoard::find(const ViewSettings& settings) {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto found = entries_.find(graph_key(settings));
    return found == entries_.end() ? nullptr : found->second.graphs;
}

void GraphBoard::release(const std::string& key) {
    std::vector<std::shared_ptr<ClipGraphs>> dropped;  // joined outside the lock
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto found = entries_.find(key);
        if (found == entries_.end()) return;
        if (--found->second.watchers > 0) return;
        if (!found->second.graphs->since(SIZE_MAX, std::chrono::milliseconds(0)).finished) {
            dropped.push_back(std::move(found->second.graphs));
            entries_.erase(found);
            return;
        }
        // Finished and unwatched: keep only the most recent few.
        size_t idle = 0;
        for (const auto& [name, entry] : entries_) idle += entry.watchers == 0 ? 1 : 0;
        while (idle > KEPT_FINISHED) {
            auto oldest = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->second.watchers == 0 && (oldest == entries_.end() || it->second.last_used < oldest->second.last_used)) {
                    oldest = it;
                }
            }
            dropped.push_back(std::move(oldest->second.graphs));
            entries_.erase(oldest);
            --idle;
        }
    }
    for (auto& graphs : dropped) graphs->cancel();
}

}  // namespace vistrace
