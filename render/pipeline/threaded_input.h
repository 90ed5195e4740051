#pragma once
// Reads an input ahead of the plug-in on threads of its own: one reads (and
// decodes) the frames in order, others convert them into host frames, each
// frame on one of them, and the frames come out in order. Frame buffers go
// round between the threads, so memory stays flat however long the
// material is. An input that cannot read apart from converting is read
// whole on the reading thread.

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "emuhost/host_frame.h"
#include "render/media/frame_input.h"
#include "render/pipeline/bounded_queue.h"
#include "render/pipeline/ordered_stage.h"

namespace vistrace {

class ThreadedInput final : public FrameInput {
public:
    // `converters` threads convert; `ahead` frames at most are in flight.
    ThreadedInput(std::unique_ptr<FrameInput> input, int32_t converters, size_t ahead);
    ~ThreadedInput() override;
    ThreadedInput(const ThreadedInput&) = delete;
    ThreadedInput& operator=(const ThreadedInput&) = delete;

    const std::string& name() const override { return input_->name(); }
    const StreamTraits& traits() const override { return input_->traits(); }
    std::optional<int64_t> frame_count() const override { return input_->frame_count(); }
    // Once the reads reached the end: before, the reading thread may be making it.
    std::string warning() const override { return ended_ ? input_->warning() : std::string(); }
    bool damaged() const override { return ended_ && input_->damaged(); }
    std::optional<FrameFacts> facts() const override { return facts_; }
    int64_t frame_at_seconds(double seconds) const override { return input_->frame_at_seconds(seconds); }
    std::optional<TimecodeClock> timecode_clock() const override { return input_->timecode_clock(); }
    std::vector<std::string> files() const override { return input_->files(); }
    void refuse_files(FileCheck check) override { input_->refuse_files(std::move(check)); }
    void convert_only(WantedRows rows) override;
    Result<bool> read(HostFrame& frame) override;
    Result<bool> skip() override;
    // Before the first read the input itself skips (and may seek).
    Result<int64_t> skip_to(int64_t count, const StopToken& stop) override;
    // Stops reading ahead, seeks the input and reads ahead from there.
    Status seek(int64_t number) override;

private:
    // A frame in flight: read (coded, or already converted), then converted;
    // or the end of the material (got false), or a failure.
    struct Job {
        Result<bool> got = false;
        std::optional<FrameFacts> facts;
        std::unique_ptr<CodedFrame> coded;
        HostFrame frame;
    };
    Status start();
    // Ends the reading thread and drops the frames in flight.
    void stop();
    void read_ahead();
    void convert(Job& job, int32_t worker);

    std::unique_ptr<FrameInput> input_;
    int32_t converter_count_;
    size_t ahead_;
    std::vector<std::unique_ptr<FrameConverter>> converters_;
    bool converters_made_ = false;
    BoundedQueue<HostFrame> spare_;  // buffers handed back for reuse
    std::optional<OrderedStage<Job>> stage_;
    std::thread reader_;
    bool ended_ = false;
    std::optional<FrameFacts> facts_;  // of the frame last read
};

}  // namespace vistrace
