#include "platform/periodic_timer.h"

#include <cerrno>
#include <ctime>

namespace platform {
namespace {

timespec toTimespec(std::chrono::nanoseconds t) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t.count() / 1000000000);
    ts.tv_nsec = static_cast<long>(t.count() % 1000000000);
    return ts;
}

std::chrono::nanoseconds monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

} // namespace

PeriodicTimer::~PeriodicTimer() { stop(); }

bool PeriodicTimer::start(std::chrono::microseconds period, Callback callback) {
    std::lock_guard<std::mutex> lock(controlMutex_);
    if (running_.load() || period.count() <= 0 || !callback) return false;
    callback_ = std::move(callback);
    stopRequested_.store(false);
    try {
        thread_ = std::thread(&PeriodicTimer::run, this, period);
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

void PeriodicTimer::run(std::chrono::microseconds period) {
    const std::chrono::nanoseconds step = period;
    std::chrono::nanoseconds deadline = monotonicNow() + step;
    while (!stopRequested_.load(std::memory_order_relaxed)) {
        const timespec ts = toTimespec(deadline);
        int rc;
        do {
            rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        } while (rc == EINTR);
        if (stopRequested_.load(std::memory_order_relaxed)) break;
        callback_();
        deadline += step;
        // After a long stall, skip the missed periods instead of firing them in a burst.
        const auto now = monotonicNow();
        if (deadline < now) deadline = now + step - (now - deadline) % step;
    }
}

} // namespace platform
