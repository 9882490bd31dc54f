#include "platform/periodic_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

TEST(PeriodicTimer, FiresRepeatedlyAndStopsCleanly) {
    platform::PeriodicTimer timer;
    std::mutex m;
    std::condition_variable cv;
    int ticks = 0;
    ASSERT_TRUE(timer.start(1ms, [&] {
        std::lock_guard<std::mutex> lock(m);
        ++ticks;
        cv.notify_all();
    }));
    EXPECT_TRUE(timer.running());
    EXPECT_FALSE(timer.start(1ms, [] {})) << "a running timer must refuse a second start";
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return ticks >= 20; }));
    }
    timer.stop();
    EXPECT_FALSE(timer.running());
    int afterStop;
    {
        std::lock_guard<std::mutex> lock(m);
        afterStop = ticks;
    }
    std::this_thread::sleep_for(20ms);
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(ticks, afterStop) << "no callback may run after stop() returned";
}

TEST(PeriodicTimer, RefusesBadArgumentsAndRestarts) {
    platform::PeriodicTimer timer;
    EXPECT_FALSE(timer.start(0us, [] {}));
    EXPECT_FALSE(timer.start(1ms, nullptr));
    timer.stop(); // stopping a stopped timer is harmless
    std::atomic<int> ticks{0};
    ASSERT_TRUE(timer.start(1ms, [&] { ++ticks; }));
    timer.stop();
    ASSERT_TRUE(timer.start(1ms, [&] { ++ticks; })) << "a stopped timer can start again";
    for (int i = 0; i < 500 && ticks.load() < 2; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_GE(ticks.load(), 2);
}
