#pragma once
// Writes an output beside the plug-in: the conversion out of host frames
// runs on threads of its own, each frame on one of them, and one more
// thread encodes and writes the converted frames in order. An output that
// cannot convert apart from writing is written whole on that thread. A
// failure of the writer comes back at the next write or at finish(), and
// ends the run as any output failure does.

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "emuhost/host_frame.h"
#include "render/media/frame_output.h"
#include "render/pipeline/bounded_queue.h"
#include "render/media/size_keeper.h"
#include "render/pipeline/ordered_stage.h"

namespace vistrace {

class ThreadedOutput final : public FrameOutput {
public:
    // `converters` threads convert; `behind` frames at most wait for the writer.
    ThreadedOutput(std::unique_ptr<FrameOutput> output, int32_t converters, size_t behind);
    ~ThreadedOutput() override;
    ThreadedOutput(const ThreadedOutput&) = delete;
    ThreadedOutput& operator=(const ThreadedOutput&) = delete;

    const std::string& name() const override { return output_->name(); }
    bool single_frame() const override { return output_->single_frame(); }
    bool one_size() const override { return output_->one_size(); }
    // Once finished.
    std::string notice() const override {
        const std::string inner = output_->notice();
        return sizes_.notice().empty() ? inner : sizes_.notice() + (inner.empty() ? "" : "; " + inner);
    }
    Status write(int32_t number, const HostFrame& picture) override;
    Status write_taking(int32_t number, HostFrame& picture) override;
    Status finish() override;

private:
    struct Job {
        int32_t number = 0;
        HostFrame picture;
        Result<std::unique_ptr<ConvertedFrame>> converted = std::unique_ptr<ConvertedFrame>();
    };
    void convert(Job& job, int32_t worker);
    void write_in_order();
    Status hand_over(Job job);
    std::optional<Failure> failure();

    std::unique_ptr<FrameOutput> output_;
    std::vector<std::unique_ptr<OutputConverter>> converters_;
    BoundedQueue<HostFrame> spare_;
    BoundedQueue<std::unique_ptr<ConvertedFrame>> converted_spare_;  // written, for their buffers
    OrderedStage<Job> stage_;
    std::thread writer_;
    std::mutex failure_mutex_;
    std::optional<Failure> failure_;
    bool finished_ = false;
    SizeKeeper sizes_;  // where the output holds one size: frames go to the converters fitted
};

}  // namespace vistrace
