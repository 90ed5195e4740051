// The hook that the allocation tests rely on sees every form of new.
#include "tests/support/allocation_hook.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

namespace {

TEST(AllocationHook, CountsEveryFormOfNewWhileACounterLives) {
    const AllocationCounter counter;
    std::vector<int> numbers(10);
    auto one = std::make_unique<int>(1);
    std::unique_ptr<char[]> many(new (std::nothrow) char[16]);
    EXPECT_EQ(counter.count(), 3);
    EXPECT_EQ(counter.nothrow_count(), 1);
}

TEST(AllocationHook, FailsOnlyTheNothrowFormsWhileAFailureLives) {
    const AllocationFailure failure;
    EXPECT_EQ(new (std::nothrow) char[16], nullptr);
    EXPECT_EQ(new (std::nothrow) int, nullptr);
    EXPECT_NO_THROW(std::vector<int>(10));
}

}  // namespace
