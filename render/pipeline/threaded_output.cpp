/*
 * Takes frames from the caller into a stage whose workers convert them, while one writer thread
 * pops them in order and gives them to the wrapped output. Written pictures and converted frames
 * return to two pools for reuse. The writer keeps its first failure and closes the stage, and the
 * caller learns of it at the next write or at finish(). The wrapped output is finished only after
 * the writer has been joined.
 */
#include "render/pipeline/threaded_output.h"

#include "render/base/fit_frame.h"

namespace vistrace {

namespace {

// An empty list means that the output converts as it writes; a null converter ends the list early.
std::vector<std::unique_ptr<OutputConverter>> converters_of(const FrameOutput& output, int32_t count) {
    std::vector<std::unique_ptr<OutputConverter>> converters;
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<OutputConverter> converter = output.make_converter();
        if (!converter) break;
        converters.push_back(std::move(converter));
    }
    return converters;
}

}  // namespace

// The stage takes its worker count from the converters, so that member has to stay declared after
// them.
ThreadedOutput::ThreadedOutput(std::unique_ptr<FrameOutput> output, int32_t converters, size_t behind)
    : output_(std::move(output)), converters_(converters_of(*output_, converters < 1 ? 1 : converters)),
      spare_(behind + 4), converted_spare_(behind + 4),
      stage_(converters_.empty() ? 1 : static_cast<int32_t>(converters_.size()), behind,
             [this](Job& job, int32_t worker) { convert(job, worker); }),
      writer_([this] { write_in_order(); }), sizes_(output_->name()) {}

ThreadedOutput::~ThreadedOutput() {
    // Closing the stage ends the writer's loop, so the join can return. The output is not finished
    // here; that takes a call to finish().
    stage_.close();
    spare_.close();
    converted_spare_.close();
    if (writer_.joinable()) writer_.join();
}

void ThreadedOutput::convert(Job& job, int32_t worker) {
    // The job keeps its null converted frame, which tells the writer to write the picture itself.
    if (converters_.empty()) return;
    std::unique_ptr<ConvertedFrame> spare = converted_spare_.try_pop().value_or(nullptr);
    job.converted = converters_[static_cast<size_t>(worker)]->convert(job.picture, std::move(spare));
}

void ThreadedOutput::write_in_order() {
    while (std::optional<Job> job = stage_.pop()) {
        Status written = Done{};
        if (!job->converted.ok()) {
            written = Failure{job->converted.error()};
        } else if (job->converted.value()) {
            written = output_->write_converted(job->number, *job->converted.value());
        } else {
            written = output_->write(job->number, job->picture);
        }
        if (!written.ok()) {
            std::lock_guard lock(failure_mutex_);
            // Stored before the stage closes, so that a caller whose push is refused finds the
            // reason here.
            failure_ = Failure{written.error()};
            stage_.close();
            return;
        }
        spare_.offer(std::move(job->picture));
        if (job->converted.ok() && job->converted.value()) converted_spare_.offer(std::move(job->converted.value()));
    }
}

std::optional<Failure> ThreadedOutput::failure() {
    std::lock_guard lock(failure_mutex_);
    return failure_;
}

Status ThreadedOutput::write(int32_t number, const HostFrame& given) {
    const HostFrame& picture = output_->one_size() ? sizes_.keep(number, given) : given;
    Job job{number, spare_.try_pop().value_or(HostFrame())};
    fit_frame(job.picture, picture.width(), picture.height());
    // The caller keeps its frame, so the job needs a copy of its own.
    job.picture.copy_picture_from(picture.data(), picture.stride());
    return hand_over(std::move(job));
}

Status ThreadedOutput::write_taking(int32_t number, HostFrame& picture) {
    // When keep() returns another frame than the one given, the picture had to be fitted and goes
    // through the copying path. Otherwise the buffers are swapped, and the caller is left with a
    // spare or an empty frame whose content means nothing.
    if (output_->one_size() && &sizes_.keep(number, picture) != &picture) return write(number, picture);
    Job job{number, spare_.try_pop().value_or(HostFrame())};
    std::swap(job.picture, picture);
    return hand_over(std::move(job));
}

Status ThreadedOutput::hand_over(Job job) {
    if (std::optional<Failure> failed = failure()) return *failed;
    if (!stage_.push(std::move(job))) {
        // The writer may fail between the first check and the push, so a refused push looks again.
        if (std::optional<Failure> failed = failure()) return *failed;
        return Failure{name() + ": the writer has stopped"};
    }
    return Done{};
}

Status ThreadedOutput::finish() {
    if (!finished_) {
        finished_ = true;
        stage_.close();  // the converters and the writer drain what is queued, then end
        // After the join no other thread uses the output, and the failure checked below is final.
        // A repeated call skips the closing and joining only.
        if (writer_.joinable()) writer_.join();
    }
    if (std::optional<Failure> failed = failure()) return *failed;
    return output_->finish();
}

}  // namespace vistrace
