/*
 * Keeps file paths in a linked list that grows at its head and never loses a node, so a signal
 * handler can walk it while other threads add. An entry becomes LISTED once its path is written
 * and FREE on release, and add() claims a FREE one again by moving it to FILLING.
 */
#include "render/files/temporary_files.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace vistrace {

namespace temporary_files {

enum State : int { FREE, FILLING, LISTED };

struct Entry {
    std::atomic<int> state{FILLING};
    // Bytes in the buffer, terminator included: with 11, a reused entry takes paths of up to 10
    // characters.
    size_t capacity = 0;
    std::unique_ptr<char[]> path;
    Entry* next = nullptr;  // fixed before the entry is published
};

namespace {

std::atomic<Entry*> head{nullptr};
// Entries released and not yet claimed again: while there are none (a PNG
// sequence keeps every frame's file until the end), adding needs no walk.
std::atomic<size_t> free_entries{0};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<Entry*>::is_always_lock_free,
              "the list is read from signal handlers");

void fill(Entry& entry, const std::string& path) {
    std::memcpy(entry.path.get(), path.c_str(), path.size() + 1);
    // Stored after the copy, so a reader that sees LISTED also sees the whole path.
    entry.state.store(LISTED, std::memory_order_release);
}

}  // namespace

Entry* add(const std::string& path) {
    for (Entry* entry = head.load(std::memory_order_acquire); entry != nullptr && free_entries.load() > 0;
         entry = entry->next) {
        int expected = FREE;
        if (entry->capacity > path.size() && entry->state.compare_exchange_strong(expected, FILLING)) {
            free_entries.fetch_sub(1);
            fill(*entry, path);
            return entry;
        }
    }
    Entry* entry = new Entry;
    entry->capacity = path.size() + 1;
    entry->path = std::make_unique<char[]>(entry->capacity);
    fill(*entry, path);
    entry->next = head.load(std::memory_order_relaxed);
    // A failed exchange puts the current head into entry->next, so the loop needs no body.
    while (!head.compare_exchange_weak(entry->next, entry, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return entry;
}

void release(Entry* entry) {
    if (entry == nullptr) return;
    entry->state.store(FREE, std::memory_order_release);
    free_entries.fetch_add(1);
}

void remove_all() noexcept {
    for (Entry* entry = head.load(std::memory_order_acquire); entry != nullptr; entry = entry->next) {
        if (entry->state.load(std::memory_order_acquire) == LISTED) ::unlink(entry->path.get());
    }
}

}  // namespace temporary_files

}  // namespace vistrace
