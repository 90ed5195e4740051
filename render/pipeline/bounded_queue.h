#pragma once
// A queue between two threads of the pipeline that holds at most `capacity`
// items, so a fast stage waits for a slow one instead of filling memory.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace vistrace {

template <typename Item>
class BoundedQueue {
public:
    explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}

    // Waits for room; false (the item dropped) once the queue is closed.
    bool push(Item item) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
        if (closed_) return false;
        items_.push_back(std::move(item));
        ready_.notify_one();
        return true;
    }

    // Waits for an item; none once the queue is closed and empty.
    std::optional<Item> pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
        if (items_.empty()) return std::nullopt;
        Item item = std::move(items_.front());
        items_.pop_front();
        room_.notify_one();
        return item;
    }

    // Takes an item if one is there, without waiting.
    std::optional<Item> try_pop() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        Item item = std::move(items_.front());
        items_.pop_front();
        room_.notify_one();
        return item;
    }

    // Adds the item if there is room, without waiting; otherwise drops it.
    void offer(Item item) {
        std::lock_guard lock(mutex_);
        if (closed_ || items_.size() >= capacity_) return;
        items_.push_back(std::move(item));
        ready_.notify_one();
    }

    // Wakes every waiter; pushes fail from now on, pops drain what is left.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ready_.notify_all();
        room_.notify_all();
    }

private:
    size_t capacity_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<Item> items_;
    bool closed_ = false;
};

}  // namespace vistrace
