#pragma once
// The test binary's one replacement of the global allocation functions
// (operator new, new[] and their deletes, plain and nothrow), so that any
// test can count the allocations a call makes or make the nothrow ones fail.
// Every test that needs either uses these guards; no other translation unit
// may replace the global allocation functions.

#include <cstdint>

// Counts the allocations made while it lives: every form of new and new[],
// and apart from them the nothrow forms, which the plug-in uses and test
// code does not.
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    int64_t count() const;
    int64_t nothrow_count() const;

private:
    int64_t start_;
    int64_t nothrow_start_;
};

// While it lives, the nothrow forms of new and new[] return null, as they do
// when memory runs out; the throwing forms are left alone.
class AllocationFailure {
public:
    AllocationFailure();
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
};
