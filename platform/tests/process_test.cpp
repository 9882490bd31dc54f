/*
 * Tests runProcess and Process. The tests cover the exit status and captured standard output,
 * arguments passed without any shell, a missing program reported as ENOENT or -1, and a wait that
 * times out while the child keeps running.
 */
#include "platform/process.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Process, ReportsExitStatusAndOutput) {
    std::string output;
    EXPECT_EQ(platform::runProcess({"sh", "-c", "echo hello; exit 3"}, 5s, &output), 3);
    EXPECT_EQ(output, "hello\n");
    EXPECT_EQ(platform::runProcess({"true"}, 5s), 0);
}

TEST(Process, ArgumentsReachTheProgramVerbatimWithoutAShell) {
    std::string output;
    // Through a shell, $HOME would expand and the backquotes would run; echo's output shows them
    // unchanged.
    EXPECT_EQ(platform::runProcess({"echo", "$HOME;", "`id`", "a b"}, 5s, &output), 0);
    EXPECT_EQ(output, "$HOME; `id` a b\n");
}

TEST(Process, MissingProgramIsReportedWithTheSystemError) {
    platform::Process process;
    EXPECT_FALSE(process.start({"no-such-program-anywhere-4711"}));
    EXPECT_EQ(process.error(), ENOENT);
    // runProcess gives -1 for a program that cannot start.
    EXPECT_EQ(platform::runProcess({"no-such-program-anywhere-4711"}, 1s), -1);
}

TEST(Process, WaitGivesUpAfterTheTimeoutAndTheProgramRunsOn) {
    platform::Process process;
    ASSERT_TRUE(process.start({"sleep", "0.3"}));
    // 20 ms is much shorter than the 0.3 s sleep, so the wait gives up while the child still runs.
    EXPECT_FALSE(process.wait(20ms));
    EXPECT_TRUE(process.running());
    EXPECT_TRUE(process.wait(5s));
    EXPECT_EQ(process.exitStatus(), 0);
}
