#pragma once
// An enumeration of the instruments opens each of them in turn, for this process alone for a
// moment; a worker that opens its instrument's port meanwhile could find it taken. So Zentiq's
// enumerations wait for the port openings under way, and openings wait for an enumeration under
// way (openings need not wait for each other). Each waits a bounded time only: a driver stuck in a
// port opening would otherwise hold every enumeration up for ever, and going ahead risks no more
// than an instrument briefly seen as taken.
#include <chrono>
#include <mutex>
#include <shared_mutex>

namespace zentiq {

constexpr std::chrono::milliseconds kScanTurnWait{500};

inline std::shared_timed_mutex& instrumentScanMutex() {
    // Never destroyed: workers left behind may still use it.
    static std::shared_timed_mutex* mutex = new std::shared_timed_mutex;
    return *mutex;
}

// Held by an enumeration of the instruments.
class EnumerationTurn {
  public:
    EnumerationTurn() : lock_(instrumentScanMutex(), kScanTurnWait) {}

  private:
    std::unique_lock<std::shared_timed_mutex> lock_;
};

// Held by a worker while it opens its instrument's port.
class PortOpeningTurn {
  public:
    PortOpeningTurn() : lock_(instrumentScanMutex(), kScanTurnWait) {}

  private:
    std::shared_lock<std::shared_timed_mutex> lock_;
};

} // namespace zentiq
