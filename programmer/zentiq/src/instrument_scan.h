#pragma once
// An enumeration of the instruments opens each of them in turn, for this process alone for a
// moment; a worker that opens its instrument's port meanwhile could find it taken. So Zentiq's
// enumerations and its workers' port openings take turns.
#include <mutex>

namespace zentiq {

inline std::mutex& instrumentScanMutex() {
    static std::mutex* mutex = new std::mutex; // never destroyed: workers left behind may still use it
    return *mutex;
}

} // namespace zentiq
