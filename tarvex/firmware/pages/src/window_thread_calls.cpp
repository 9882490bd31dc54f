/*
 * Hands work from other threads to the window thread as queued calls until close; after that, post
 * refuses new work and returns false.
 */
#include "tarvex/firmware/window_thread_calls.h"

namespace tarvex::firmware {

bool WindowThreadCalls::post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    QMetaObject::invokeMethod(windowSide_, std::move(work), Qt::QueuedConnection);
    return true;
}

// Also wakes every thread waiting on answered_.
void WindowThreadCalls::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    answered_.notify_all();
}

} // namespace tarvex::firmware
