#pragma once
// A stage of the pipeline that runs one job per frame on several threads and
// hands the results back in the order the jobs came in. At most `capacity`
// frames are in the stage at once (queued, being worked on, or done and not
// yet taken), so memory stays flat.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vistrace {

template <typename Job>
class OrderedStage {
public:
    // `work(job, worker)` runs on worker `worker` (0 .. workers - 1), changing the job in place.
    OrderedStage(int32_t workers, size_t capacity, std::function<void(Job&, int32_t)> work)
        : capacity_(capacity), work_(std::move(work)) {
        for (int32_t i = 0; i < workers; ++i) threads_.emplace_back([this, i] { run(i); });
    }
    ~OrderedStage() {
        close();
        for (std::thread& thread : threads_) thread.join();
    }
    OrderedStage(const OrderedStage&) = delete;
    OrderedStage& operator=(const OrderedStage&) = delete;

    // Waits for room; false once the stage is closed.
    bool push(Job job) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || in_stage_ < capacity_; });
        if (closed_) return false;
        ++in_stage_;
        queued_.emplace_back(next_in_++, std::move(job));
        changed_.notify_all();
        return true;
    }

    // The next job in order, once done; none when the stage is closed and has nothing left for it.
    std::optional<Job> pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_.contains(next_out_) || (closed_ && next_out_ == next_in_); });
        auto found = done_.find(next_out_);
        if (found == done_.end()) return std::nullopt;
        Job job = std::move(found->second);
        done_.erase(found);
        ++next_out_;
        --in_stage_;
        changed_.notify_all();
        return job;
    }

    // No more jobs: the workers finish what is queued, pushes fail.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    // Closes the stage with the jobs no worker started left undone, waits for the workers and
    // hands back every job it held, done or not (the frames they hold can be used again).
    std::vector<Job> cancel() {
        std::vector<Job> left;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            for (auto& queued : queued_) left.push_back(std::move(queued.second));
            queued_.clear();
            changed_.notify_all();
        }
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
        std::lock_guard lock(mutex_);
        for (auto& done : done_) left.push_back(std::move(done.second));
        done_.clear();
        next_out_ = next_in_;  // a pop finds nothing more
        in_stage_ = 0;
        return left;
    }

private:
    void run(int32_t worker) {
        while (true) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return closed_ || !queued_.empty(); });
            if (queued_.empty()) return;
            auto [number, job] = std::move(queued_.front());
            queued_.pop_front();
            lock.unlock();
            work_(job, worker);
            lock.lock();
            done_.emplace(number, std::move(job));
            changed_.notify_all();
        }
    }

    size_t capacity_;
    std::function<void(Job&, int32_t)> work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<uint64_t, Job>> queued_;
    std::map<uint64_t, Job> done_;
    uint64_t next_in_ = 0, next_out_ = 0;
    size_t in_stage_ = 0;
    bool closed_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vistrace
