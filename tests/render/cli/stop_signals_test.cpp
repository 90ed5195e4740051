/*
 * Checks how a run ends on SIGTERM or an abort while an output is open, judged by the exit status
 * and by what stays in the output folder. The signals would take the test program down, so they
 * are raised in death-test children, which report the branch they reached through their own exit
 * codes.
 */
#include "render/cli/stop_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "render/files/output_set.h"

using namespace vistrace;

namespace {

namespace fs = std::filesystem;

// Runs in a child process: one output open, then `signals` SIGTERMs.
void open_and_signal(const std::string& folder, int signals) {
    install_stop_signals();
    OutputSet outputs;
    if (!outputs.open(folder + "/out.y4m", "out.y4m").ok()) std::_Exit(1);
    // The first raise returns and leaves SIGTERM in stop_signal(), giving exit code 3. The second
    // does not return: its handler ends the process with 128 + SIGTERM.
    for (int n = 0; n < signals; ++n) std::raise(SIGTERM);
    // Still here after one signal: the run would stop at its next frame boundary.
    std::_Exit(stop_signal() == SIGTERM ? 3 : 4);
}

TEST(StopSignals, FirstAsksSecondEndsAtOnceRemovingTemporaries) {
    // This style starts the test program afresh for the child, which repeats the test up to its
    // death statement, so the folder setup must bear running twice.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string folder = testing::TempDir() + "/stop_signals";
    fs::remove_all(folder);
    fs::create_directories(folder);
    EXPECT_EXIT(open_and_signal(folder, 1), testing::ExitedWithCode(3), "");
    // std::_Exit skips the destructor of OutputSet, so the first child may leave its temporary
    // behind.
    fs::remove_all(folder);
    fs::create_directories(folder);
    EXPECT_EXIT(open_and_signal(folder, 2), testing::ExitedWithCode(128 + SIGTERM),
                "vistrace-render: stopped at once by a second signal \\(SIGTERM\\); no output file was made or replaced");
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove_all(folder);
}

TEST(StopSignals, ACrashRemovesTemporariesAndStillEndsAsACrash) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string folder = testing::TempDir() + "/stop_signals_crash";
    fs::remove_all(folder);
    fs::create_directories(folder);
    EXPECT_EXIT(
        {
            install_stop_signals();
            OutputSet outputs;
            if (!outputs.open(folder + "/out.y4m", "out.y4m").ok()) std::_Exit(1);
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "");
    // No destructor runs on abort, so an empty folder shows that the signal handler did the
    // removal.
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove_all(folder);
}

TEST(StopSignals, HeldSignalsArriveAfterwards) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The raised signal must stay unseen inside the block and arrive when `held` is destroyed.
    // Code 1 means it came too early, 2 that it was lost.
    EXPECT_EXIT(
        {
            install_stop_signals();
            {
                const StopSignalsHeld held;
                std::raise(SIGTERM);
                if (stop_signal() != 0) std::_Exit(1);
            }
            std::_Exit(stop_signal() == SIGTERM ? 3 : 2);
        },
        testing::ExitedWithCode(3), "");
}

}  // namespace
