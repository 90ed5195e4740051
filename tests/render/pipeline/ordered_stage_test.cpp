#include "render/pipeline/ordered_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>
#include <chrono>

using namespace vistrace;

namespace {

TEST(OrderedStage, ResultsComeOutInTheOrderJobsWentIn) {
    // Later jobs finish first; the order still holds, and never more than the capacity is in the stage.
    std::atomic<int> inside{0}, most{0};
    OrderedStage<int> stage(4, 3, [&](int& job, int32_t) {
        most = std::max(most.load(), ++inside);
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (job % 5 == 0 ? 5 : 1)));
        job *= 10;
        --inside;
    });
    std::thread feeder([&] {
        for (int i = 0; i < 60; ++i) ASSERT_TRUE(stage.push(i));
        stage.close();
    });
    for (int i = 0; i < 60; ++i) {
        std::optional<int> got = stage.pop();
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, i * 10);
    }
    EXPECT_FALSE(stage.pop());
    feeder.join();
    EXPECT_LE(most.load(), 3);
}

TEST(OrderedStage, ClosingWakesAWaitingProducerAndRefusesIt) {
    OrderedStage<int> stage(1, 1, [](int&, int32_t) {});
    ASSERT_TRUE(stage.push(1));
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stage.close();
    });
    EXPECT_FALSE(stage.push(2));  // full until closed
    closer.join();
    EXPECT_EQ(stage.pop(), 1);
    EXPECT_FALSE(stage.pop());
}

TEST(OrderedStage, CancellingHandsBackEveryJobAndLeavesThoseNotStarted) {
    // One worker, held on the first job: the second waits queued, the producer waits for room.
    std::atomic<bool> started{false}, release{false};
    std::atomic<int> worked{0};
    OrderedStage<int> stage(1, 2, [&](int& job, int32_t) {
        started = true;
        while (job == 1 && !release) std::this_thread::yield();
        job *= 10;
        ++worked;
    });
    ASSERT_TRUE(stage.push(1));
    ASSERT_TRUE(stage.push(2));
    while (!started) std::this_thread::yield();
    std::thread producer([&] { EXPECT_FALSE(stage.push(3)); });
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    std::vector<int> left = stage.cancel();  // waits for the job being worked on
    producer.join();
    releaser.join();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<int>{2, 10}));  // job 2 never started, job 1 was done
    EXPECT_EQ(worked.load(), 1);
    EXPECT_FALSE(stage.pop());
}

}  // namespace
