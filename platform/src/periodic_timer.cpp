/*
 * Runs a callback on its own thread at absolute monotonic deadlines. start() spawns run(), which
 * sleeps until PeriodSchedule's deadline, calls the callback, advances the schedule from the
 * current time and publishes the drop count. stop() sets a flag and joins, so it waits out the
 * current sleep of up to one period.
 */
#include "platform/periodic_timer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

namespace platform {
namespace {

timespec toTimespec(std::chrono::nanoseconds t) {
    timespec ts{};
    // Splits a nanosecond count into whole seconds and the remainder, the form clock_nanosleep
    // takes.
    ts.tv_sec = static_cast<time_t>(t.count() / 1000000000);
    ts.tv_nsec = static_cast<long>(t.count() % 1000000000);
    return ts;
}

} // namespace

std::chrono::nanoseconds monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

PeriodSchedule::PeriodSchedule(std::chrono::nanoseconds start, std::chrono::nanoseconds period,
                               int maxCatchUp)
    : deadline_(start + period), period_(period), maxCatchUp_(maxCatchUp) {}

void PeriodSchedule::advance(std::chrono::nanoseconds now) {
    deadline_ += period_;
    if (now < deadline_) return;
    // Deadlines at or before `now` are due at once; keep at most maxCatchUp of them.
    const auto due = (now - deadline_) / period_ + 1;
    if (due > maxCatchUp_) {
        const auto drop = due - maxCatchUp_;
        deadline_ += drop * period_;
        dropped_ += static_cast<std::uint64_t>(drop);
    }
}

PeriodicTimer::~PeriodicTimer() {
    stop();
}

bool PeriodicTimer::start(std::chrono::microseconds period, Callback callback,
                          std::chrono::microseconds catchUp) {
    std::lock_guard<std::mutex> lock(controlMutex_);
    if (running_.load() || period.count() <= 0 || catchUp.count() < 0 || !callback) return false;
    // Catch-up is counted in whole periods: 1 s at 10 ms gives 100. A catchUp below one period
    // gives 0, so every missed deadline is dropped rather than fired late.
    const int maxCatchUp = static_cast<int>(std::min<long long>(catchUp / period, INT32_MAX));
    callback_ = std::move(callback);
    stopRequested_.store(false);
    dropped_.store(0);
    try {
        thread_ = std::thread(&PeriodicTimer::run, this, period, maxCatchUp);
    } catch (...) {
        callback_ = nullptr;
        return false;
    }
    running_.store(true, std::memory_order_release);
    return true;
}

void PeriodicTimer::stop() {
    std::lock_guard<std::mutex> lock(controlMutex_);
    if (!thread_.joinable()) return;
    stopRequested_.store(true);
    thread_.join();
    callback_ = nullptr;
    running_.store(false, std::memory_order_release);
}

void PeriodicTimer::run(std::chrono::microseconds period, int maxCatchUp) {
    PeriodSchedule schedule(monotonicNow(), period, maxCatchUp);
    while (!stopRequested_.load(std::memory_order_relaxed)) {
        const timespec ts = toTimespec(schedule.deadline());
        int rc;
        do {
            // clock_nanosleep returns the error number instead of setting errno. EINTR means a
            // signal woke it early, so it sleeps again to the same absolute deadline.
            rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        } while (rc == EINTR);
        if (stopRequested_.load(std::memory_order_relaxed)) break;
        callback_();
        schedule.advance(monotonicNow());
        dropped_.store(schedule.droppedPeriods(), std::memory_order_relaxed);
    }
}

} // namespace platform
