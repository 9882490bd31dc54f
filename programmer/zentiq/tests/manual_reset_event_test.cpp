/*
 * Tests that a ManualResetEvent starts in the given state, fails a timed wait while unset,
 * releases every blocked waiter when set without being consumed, and is cleared by reset.
 */
#include "manual_reset_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using zentiq::ManualResetEvent;
using namespace std::chrono_literals;

TEST(ManualResetEvent, StaysSetUntilResetAndReleasesEveryWaiter) {
    ManualResetEvent event(false);
    EXPECT_FALSE(event.waitFor(1ms));
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            event.wait();
            ++released;
        });
    // Some threads may reach wait only after set has run; they must then return at once, so the
    // count is 3 in either order.
    event.set();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released, 3);
    EXPECT_TRUE(event.isSet()); // waking the waiters does not consume it
    EXPECT_TRUE(event.waitFor(0ms));
    event.reset();
    EXPECT_FALSE(event.isSet());
}

TEST(ManualResetEvent, StartsInTheGivenState) {
    EXPECT_TRUE(ManualResetEvent(true).isSet());
    EXPECT_FALSE(ManualResetEvent(false).isSet());
}
