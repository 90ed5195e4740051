#pragma once
// The band's figures of every frame of the clip, computed on threads of
// their own for the graphs while the page is open: a clip whose length is
// known in parts side by side, each read from its own place in the file, so
// the figures come in the order they are measured, each with its frame. A
// pass gives way while a page's frame is drawn, and ends early when it is
// cancelled (the band moved, the last page watching it went).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "render/media/frame_facts.h"
#include "render/qc/band_statistics.h"
#include "render/view/monitor_view.h"
#include "render/view/view_settings.h"

namespace vistrace {

class ClipGraphs {
public:
    struct Snapshot {
        std::vector<BandStatistics> figures;  // from the `from` asked for on, in the order measured
        std::vector<FrameFacts> facts;        // of the same frames: time, timecode, damage
        size_t total_so_far = 0;              // frames measured
        std::optional<int64_t> frame_count;
        bool finished = false;
        std::string error;  // why the pass stopped, when it failed
    };

    ClipGraphs(ViewClip& clip, const ViewSettings& settings);
    ~ClipGraphs();
    ClipGraphs(const ClipGraphs&) = delete;
    ClipGraphs& operator=(const ClipGraphs&) = delete;

    void cancel();
    // The figures after the first `from`, once there are more or the pass ended, or after `wait`.
    Snapshot since(size_t from, std::chrono::milliseconds wait);
    const ViewSettings& settings() const { return settings_; }

private:
    void run();
    // Frames first..end (none: to the end of the material), read from frame `first` on by a decoder of
    // `decoder_threads`.
    void measure_frames(int64_t first, std::optional<int64_t> end, int32_t decoder_threads);

    ViewClip& clip_;
    ViewSettings settings_;
    std::atomic<bool> cancelled_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<BandStatistics> figures_;
    std::vector<FrameFacts> facts_;
    bool finished_ = false;
    std::string error_;
    std::thread worker_;
};

// The passes the open pages watch, one per setting of the band; a pass that
// no page watches any longer is cancelled unless it has finished, and a few
// finished ones are kept for exports and pages that come back.
class GraphBoard {
public:
    explicit GraphBoard(ViewClip& clip) : clip_(clip) {}

    // Holds the pass of `settings` for as long as the handle lives.
    class Watch {
    public:
        Watch(GraphBoard& board, std::shared_ptr<ClipGraphs> graphs, std::string key)
            : board_(board), graphs_(std::move(graphs)), key_(std::move(key)) {}
        ~Watch() { board_.release(key_); }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        ClipGraphs& graphs() { return *graphs_; }

    private:
        GraphBoard& board_;
        std::shared_ptr<ClipGraphs> graphs_;
        std::string key_;
    };

    std::unique_ptr<Watch> watch(const ViewSettings& settings);
    // The pass of `settings`, if one runs or has finished.
    std::shared_ptr<ClipGraphs> find(const ViewSettings& settings);

private:
    struct Entry {
        std::shared_ptr<ClipGraphs> graphs;
        int32_t watchers = 0;
        int64_t last_used = 0;
    };
    void release(const std::string& key);

    ViewClip& clip_;
    std::mutex lock_;
    std::map<std::string, Entry> entries_;
    int64_t uses_ = 0;
};

// The key of a pass: only what changes the figures.
std::string graph_key(const ViewSettings& settings);

}  // namespace vistrace
