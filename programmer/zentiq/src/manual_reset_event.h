#pragma once
// A manual-reset event: once set it stays set, waking every waiter, until reset.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zentiq {

class ManualResetEvent {
  public:
    explicit ManualResetEvent(bool initiallySet) : set_(initiallySet) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void set();
    void reset();
    bool isSet() const;
    void wait() const;
    // Returns whether the event is set, waiting at most `timeout` for it.
    bool waitFor(std::chrono::milliseconds timeout) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool set_;
};

} // namespace zentiq
