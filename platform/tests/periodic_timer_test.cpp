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
    for (int i = 0; i < 500 && ticks.load() < 2; ++i)
        std::this_thread::sleep_for(2ms);
    EXPECT_GE(ticks.load(), 2);
}

TEST(PeriodSchedule, DeadlinesStayOnTheGridAndCatchUpWithinTheBound) {
    const auto ms = [](double v) { return std::chrono::nanoseconds(static_cast<long long>(v * 1e6)); };
    struct Step {
        double now;            // clock time at which the callback returned
        double next;           // deadline after advance
        std::uint64_t dropped; // total dropped so far
    };
    // 1 ms period from 0, at most 3 missed periods caught up.
    platform::PeriodSchedule schedule(ms(0), ms(1), 3);
    EXPECT_EQ(schedule.deadline(), ms(1));
    const Step steps[] = {
        {1.4, 2, 0},   // on time: the next grid point, not now + period
        {2.9, 3, 0},   // a late callback does not shift the grid
        {5.5, 4, 0},   // 3 periods overdue (3, 4, 5): all are caught up, fired at once
        {5.6, 5, 0},   //
        {5.7, 6, 0},   // caught up
        {16.2, 14, 7}, // 11 overdue (7..16): the oldest 8 are dropped, 3 remain (14, 15, 16)
        {16.3, 15, 7}, {16.4, 16, 7}, {16.5, 17, 7},
    };
    for (const Step& s : steps) {
        schedule.advance(ms(s.now));
        EXPECT_EQ(schedule.deadline(), ms(s.next)) << "after a callback ending at " << s.now << " ms";
        EXPECT_EQ(schedule.droppedPeriods(), s.dropped) << "after a callback ending at " << s.now << " ms";
    }
}

TEST(PeriodicTimer, AStalledCallbackIsCaughtUpOrDroppedByTheBound) {
    // The first callback stalls for 30 ms of a 1 ms period: with room to catch up nothing is lost,
    // without it the missed periods are dropped.
    for (const auto catchUp : {platform::PeriodicTimer::kDefaultCatchUp, 0us}) {
        platform::PeriodicTimer timer;
        std::atomic<int> ticks{0};
        ASSERT_TRUE(timer.start(
            1ms,
            [&] {
                if (ticks.fetch_add(1) == 0) std::this_thread::sleep_for(30ms);
            },
            catchUp));
        for (int i = 0; i < 2500 && ticks.load() < 40; ++i)
            std::this_thread::sleep_for(2ms);
        timer.stop();
        ASSERT_GE(ticks.load(), 40);
        if (catchUp == 0us)
            EXPECT_GE(timer.droppedPeriods(), 29u);
        else
            EXPECT_EQ(timer.droppedPeriods(), 0u);
    }
    platform::PeriodicTimer timer;
    EXPECT_FALSE(timer.start(
        1ms, [] {}, -1us));
}
