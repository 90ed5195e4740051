/*
 * Runs the wrapped input on a reading thread and passes each frame as a job through an ordered
 * stage, whose workers convert coded frames before read() takes them out. The threads start at the
 * first read() and again at the first one after a seek(). The end of the material and failures
 * travel as jobs too, so they surface after the frames that came before them.
 */
#include "render/pipeline/threaded_input.h"

namespace vistrace {

ThreadedInput::ThreadedInput(std::unique_ptr<FrameInput> input, int32_t converters, size_t ahead)
    : input_(std::move(input)), converter_count_(converters < 1 ? 1 : converters), ahead_(ahead),
      spare_(ahead + 4) {}

ThreadedInput::~ThreadedInput() {
    // The threads use the input, the converters and the pool, so they have to end before those
    // members go.
    stop();
    spare_.close();
}

void ThreadedInput::stop() {
    // Frames read ahead are no longer wanted: those not converted yet are left, and the buffers
    // of the rest are kept for the frames read next, which then need no fresh memory.
    if (stage_) {
        for (Job& job : stage_->cancel()) {
            if (job.frame.width() > 0) spare_.offer(std::move(job.frame));
        }
    }
    // The stage is cancelled before this join because read_ahead() leaves its loop only when
    // push() refuses a job or the material ends. The reset comes after it, since the reader uses
    // the stage until it returns.
    if (reader_.joinable()) reader_.join();
    stage_.reset();
}

Status ThreadedInput::seek(int64_t number) {
    // The input is moved only once the reader has gone. The next read() finds no stage and starts
    // reading ahead from the new place.
    stop();
    ended_ = false;
    facts_.reset();
    return input_->seek(number);
}

Status ThreadedInput::start() {
    // A seek restarts the threads; the converters stay.
    for (int32_t i = static_cast<int32_t>(converters_.size()); i < converter_count_ && !converters_made_; ++i) {
        // After a failure the converters made so far are kept. With four wanted and the third
        // failing, the next start() goes on at index 2.
        Result<std::unique_ptr<FrameConverter>> converter = input_->make_converter();
        if (!converter.ok()) return Failure{converter.error()};
        if (!converter.value()) break;  // the input converts as it reads
        converters_.push_back(std::move(converter.value()));
    }
    converters_made_ = true;
    // Without converters the stage still gets one worker, which passes the jobs through untouched.
    const int32_t workers = converters_.empty() ? 1 : static_cast<int32_t>(converters_.size());
    stage_.emplace(workers, ahead_, [this](Job& job, int32_t worker) { convert(job, worker); });
    reader_ = std::thread([this] { read_ahead(); });
    return Done{};
}

void ThreadedInput::read_ahead() {
    while (true) {
        Job job;
        if (converters_.empty()) {
            if (std::optional<HostFrame> spare = spare_.try_pop()) job.frame = std::move(*spare);
            job.got = input_->read(job.frame);
            // The facts go with the job, because the reader may be several frames on by the time
            // the caller gets this one.
            job.facts = input_->facts();
        } else {
            Result<std::unique_ptr<CodedFrame>> coded = input_->read_coded();
            if (!coded.ok()) {
                job.got = Failure{coded.error()};
            } else {
                job.got = coded.value() != nullptr;
                job.coded = std::move(coded.value());
                if (job.coded) job.facts = job.coded->facts;
            }
        }
        // Worked out before the push, which moves the job away.
        const bool more = job.got.ok() && job.got.value();
        if (!stage_->push(std::move(job))) return;
        if (!more) {
            stage_->close();
            return;
        }
    }
}

void ThreadedInput::convert(Job& job, int32_t worker) {
    if (!job.coded) return;
    if (std::optional<HostFrame> spare = spare_.try_pop()) job.frame = std::move(*spare);
    const Status converted = converters_[static_cast<size_t>(worker)]->convert(*job.coded, job.frame);
    // The failure takes this frame's place in the order, so the caller first gets the frames
    // before it.
    if (!converted.ok()) job.got = Failure{converted.error()};
    job.coded.reset();
}

Result<bool> ThreadedInput::read(HostFrame& frame) {
    if (ended_) return false;
    if (!stage_) {
        const Status started = start();
        if (!started.ok()) return Failure{started.error()};
    }
    std::optional<Job> job = stage_->pop();
    if (!job || !job->got.ok() || !job->got.value()) {
        // A failure is returned once; later reads return false until a seek() clears this.
        ended_ = true;
        return job ? job->got : Result<bool>(false);
    }
    std::swap(frame, job->frame);
    facts_ = job->facts;
    // The caller's old buffer goes back to the converters; when the pool is full it is simply freed.
    spare_.offer(std::move(job->frame));
    return true;
}

void ThreadedInput::convert_only(WantedRows rows) {
    for (const std::unique_ptr<FrameConverter>& converter : converters_) converter->convert_only(rows);
    input_->convert_only(std::move(rows));
}

Result<bool> ThreadedInput::skip() {
    HostFrame passed;
    return read(passed);
}

Result<int64_t> ThreadedInput::skip_to(int64_t count, const StopToken& stop) {
    // Once the stage exists the input is ahead of the caller, so skipping on it directly would
    // pass over the wrong frames.
    if (!stage_) return input_->skip_to(count, stop);
    return FrameInput::skip_to(count, stop);
}

}  // namespace vistrace
