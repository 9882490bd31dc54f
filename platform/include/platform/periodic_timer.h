#pragma once
// A periodic callback on a thread of its own, driven by absolute deadlines so that the
// period does not drift with the callback's own run time.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class PeriodicTimer {
public:
    using Callback = std::function<void()>;

    PeriodicTimer() = default;
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Starts calling `callback` every `period`. Returns false when the timer already runs,
    // the period is not positive, or the thread cannot be started.
    bool start(std::chrono::microseconds period, Callback callback);

    // Stops the timer and waits until a callback under way has returned. Must not be
    // called from inside the callback. Calling it on a stopped timer does nothing.
    void stop();

    bool running() const { return running_.load(std::memory_order_acquire); }

private:
    void run(std::chrono::microseconds period);

    std::mutex controlMutex_;
    std::thread thread_;
    Callback callback_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
};

} // namespace platform
