/*
 * Replaces global new and delete so that these allocations pass through allocate(), which consults
 * counts shared with the guard objects. AllocationCounter switches counting on and reports the
 * difference from the totals it saw at its start; AllocationFailure makes nothrow requests return
 * null. Blocks come from malloc, so the deletes return them with free.
 */
#include "tests/support/allocation_hook.h"

#include <cstdlib>
#include <new>

namespace {

// A count rather than a flag, so guards may nest and the end of an inner one does not stop the
// outer.
int32_t counters_alive = 0;
int64_t allocations = 0;  // counted while a counter lives
int64_t nothrow_allocations = 0;
int32_t failures_alive = 0;

void* allocate(std::size_t size, bool nothrow) {
    if (counters_alive > 0) {
        ++allocations;
        if (nothrow) ++nothrow_allocations;
    }
    // Placed after the counting, so a refused request is counted too.
    if (nothrow && failures_alive > 0) return nullptr;
    // malloc(0) may return null, which would look like exhausted memory.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr && !nothrow) throw std::bad_alloc();
    return block;
}

}  // namespace

AllocationCounter::AllocationCounter() : start_(allocations), nothrow_start_(nothrow_allocations) { ++counters_alive; }
AllocationCounter::~AllocationCounter() { --counters_alive; }
int64_t AllocationCounter::count() const { return allocations - start_; }
int64_t AllocationCounter::nothrow_count() const { return nothrow_allocations - nothrow_start_; }

AllocationFailure::AllocationFailure() { ++failures_alive; }
AllocationFailure::~AllocationFailure() { --failures_alive; }

void* operator new(std::size_t size) { return allocate(size, false); }
void* operator new[](std::size_t size) { return allocate(size, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, true); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
