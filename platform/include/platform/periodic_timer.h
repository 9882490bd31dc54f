#pragma once
// A periodic callback on a thread of its own, driven by absolute deadlines so that the
// period does not drift with the callback's own run time or the thread's wake-up latency.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// The deadlines of a periodic timer: deadline n is start + n periods, whatever the callbacks
// cost. Periods that were missed (the thread ran late) are caught up by firing at once, up to
// `maxCatchUp` of them; older ones are dropped, so a long stall is not followed by a burst
// without end.
class PeriodSchedule {
  public:
    PeriodSchedule(std::chrono::nanoseconds start, std::chrono::nanoseconds period, int maxCatchUp);

    std::chrono::nanoseconds deadline() const { return deadline_; }
    // Moves to the next deadline after a callback, given the clock's time now.
    void advance(std::chrono::nanoseconds now);
    std::uint64_t droppedPeriods() const { return dropped_; }

  private:
    std::chrono::nanoseconds deadline_;
    std::chrono::nanoseconds period_;
    int maxCatchUp_;
    std::uint64_t dropped_ = 0;
};

class PeriodicTimer {
  public:
    using Callback = std::function<void()>;

    // How far behind the timer still catches up: a stall of up to a second loses no period.
    static constexpr std::chrono::microseconds kDefaultCatchUp{1000000};

    PeriodicTimer() = default;
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Starts calling `callback` every `period`; periods missed within `catchUp` of their deadline
    // are fired at once, older ones dropped. Returns false when the timer already runs, the period
    // is not positive, `catchUp` is negative, or the thread cannot be started.
    bool start(std::chrono::microseconds period, Callback callback,
               std::chrono::microseconds catchUp = kDefaultCatchUp);

    // Stops the timer and waits until a callback under way has returned. Must not be
    // called from inside the callback. Calling it on a stopped timer does nothing.
    void stop();

    bool running() const { return running_.load(std::memory_order_acquire); }

    // Periods that were too far in the past to be caught up, since the last start.
    std::uint64_t droppedPeriods() const { return dropped_.load(std::memory_order_relaxed); }

  private:
    void run(std::chrono::microseconds period, int maxCatchUp);

    std::mutex controlMutex_;
    std::thread thread_;
    Callback callback_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<std::uint64_t> dropped_{0};
};

// The monotonic clock the timer runs on.
std::chrono::nanoseconds monotonicNow();

} // namespace platform
