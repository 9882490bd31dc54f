#pragma once
// Runs a check in a child process inside a network namespace of its own, so that tests can
// create interfaces and routes without touching the machine's network.
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform_test {

constexpr int kNoNamespace = 77;

// `check` returns 0 on success or a small failure number; the test fails with that number.
inline void runInOwnNetworkNamespace(const std::function<int()>& check) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0) _exit(kNoNamespace);
        _exit(check());
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespace)
        GTEST_SKIP() << "creating a network namespace is not permitted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "check failed at point " << WEXITSTATUS(status);
}

} // namespace platform_test
