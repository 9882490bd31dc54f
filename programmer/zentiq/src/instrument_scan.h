#pragma once
// Finding an instrument opens every instrument on the bus in turn, each for this process alone for
// a moment. Two such scans at once can hide instruments from each other, so Zentiq's workers and
// its enumerations take turns.
#include <mutex>

namespace zentiq {

inline std::mutex& instrumentScanMutex() {
    static std::mutex* mutex = new std::mutex; // never destroyed: workers left behind may still use it
    return *mutex;
}

} // namespace zentiq
