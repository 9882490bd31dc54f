/*
 * Keeps the event as a flag under a mutex with a condition variable. Reset lowers the flag without
 * waking anyone, and the predicate waits cover both spurious wake-ups and a set made before the
 * wait.
 */
#include "manual_reset_event.h"

namespace zentiq {

void ManualResetEvent::set() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        set_ = true;
    }
    // The notify comes after the lock is released, so woken waiters do not block on it at once.
    changed_.notify_all();
}

void ManualResetEvent::reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    set_ = false;
}

bool ManualResetEvent::isSet() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return set_;
}

void ManualResetEvent::wait() const {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return set_; });
}

bool ManualResetEvent::waitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return set_; });
}

} // namespace zentiq
