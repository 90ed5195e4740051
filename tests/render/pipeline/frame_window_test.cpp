/*
 * Checks a window that holds the latest frames by number: slot() gives the storage to fill, keep()
 * makes the frame findable, and take() hands it out for changing and ends the hold.
 */
#include "render/pipeline/frame_window.h"

#include <gtest/gtest.h>

using namespace vistrace;

namespace {

TEST(FrameWindow, HoldsTheLastFramesKeptAndNothingElse) {
    FrameWindow window(3);
    for (int32_t n = 0; n < 5; ++n) {
        // The width n + 1 marks each frame, so a lookup that gave another frame's picture would
        // show.
        window.slot(n) = HostFrame::with_margin(n + 1, 1);
        window.keep(n);
    }
    EXPECT_EQ(window.find(1), nullptr);  // replaced by 4
    for (int32_t n = 2; n < 5; ++n) {
        ASSERT_NE(window.find(n), nullptr) << n;
        EXPECT_EQ(window.find(n)->width(), n + 1);
    }
    EXPECT_EQ(window.find(5), nullptr);
    EXPECT_EQ(window.find(-1), nullptr);
    // A slot being refilled holds nothing until kept.
    window.slot(5);
    // Frame 5 reuses the storage of frame 2, the oldest of the three held.
    EXPECT_EQ(window.find(2), nullptr);
    EXPECT_EQ(window.find(5), nullptr);
}

TEST(FrameWindow, AFrameTakenToBeChangedIsNoLongerHeld) {
    FrameWindow window(2);
    window.slot(7) = HostFrame::with_margin(3, 1);
    window.keep(7);
    HostFrame* taken = window.take(7);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->width(), 3);
    EXPECT_EQ(window.find(7), nullptr);
    EXPECT_EQ(window.take(7), nullptr);
    EXPECT_EQ(window.take(8), nullptr);
}

}  // namespace
