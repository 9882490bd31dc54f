/*
 * Carries the session singleton's checks and its slot table. The require methods test flags and
 * leave a configuration error pending. configureInstruments ends the changed workers side by side
 * before starting slots in order. The directory copy, under its own mutex, lets worker threads map
 * serial numbers to logical IDs while the slots change.
 */
#include "session.h"

#include "texts.h"

namespace zentiq {

Session& Session::instance() {
    // Allocated once and never deleted, so no destructor runs at exit while detached workers may
    // still use it.
    static Session* session = new Session;
    return *session;
}

bool Session::requireSession() {
    if (has(kSessionStarted)) return true;
    error.set(text::kConfigurationError, text::kSessionNotStarted);
    return false;
}

bool Session::requireDevice() {
    if (has(kDeviceSelected)) return true;
    error.set(text::kConfigurationError, text::kNoDeviceSelected);
    return false;
}

bool Session::requireReady() {
    // A missing device is reported first; after that, only the first missing flag is named, in the
    // order settings, buffer, steps, instruments.
    if (!requireDevice()) return false;
    const char* missing = nullptr;
    if (!has(kSettingsGiven))
        missing = text::kSettingsNotSpecified;
    else if (!has(kBufferFilled))
        missing = text::kBufferNotInitialized;
    else if (!has(kStepsDefined))
        missing = text::kStepsNotDefined;
    else if (!has(kInstrumentsConfigured))
        missing = text::kInstrumentsNotConfigured;
    if (!missing) return true;
    error.set(text::kConfigurationError, missing);
    return false;
}

void Session::configureInstruments(const ZEN_InstrumentConfiguration* list, int32_t n) {
    std::array<bool, ZEN_MAX_INSTRUMENTS> leaving{};
    for (int32_t i = 0; i < ZEN_MAX_INSTRUMENTS; ++i) {
        // A slot keeps running only if entry i has the same serial number and logical ID. For
        // example, with n=2 and slot 1's logical ID changed, slot 0 stays, and slot 1 and every
        // slot from 2 on are ended.
        const bool sameInstrument = i < n && slots_[i].serialNumber() == list[i].serialNumber &&
                                    slots_[i].logicalId() == list[i].logicalId;
        leaving[i] = !sameInstrument;
    }
    endWorkers(leaving);
    {
        std::lock_guard<std::mutex> guard(directoryMutex_);
        // Emptied before any worker starts, so the relay never maps a serial number to an entry of
        // the old list while the new one is built.
        directoryCount_ = 0;
    }
    instrumentCount_ = 0;
    for (int32_t i = 0; i < n; ++i) {
        slots_[i].startWorker(list[i].serialNumber, list[i].logicalId);
        // startWorker can throw, and the counts grow only after each start returns, so after a
        // failure they cover exactly the slots started.
        instrumentCount_ = i + 1;
        std::lock_guard<std::mutex> guard(directoryMutex_);
        directory_[i] = list[i];
        directoryCount_ = i + 1;
    }
}

void Session::retireWorkers(int32_t firstSlot) {
    std::array<bool, ZEN_MAX_INSTRUMENTS> leaving{};
    for (int32_t i = firstSlot; i < ZEN_MAX_INSTRUMENTS; ++i)
        leaving[i] = true;
    endWorkers(leaving);
    // The counts only shrink: a firstSlot past the current count leaves them as they are.
    if (firstSlot < instrumentCount_) instrumentCount_ = firstSlot;
    std::lock_guard<std::mutex> guard(directoryMutex_);
    if (firstSlot < directoryCount_) directoryCount_ = firstSlot;
}

void Session::endWorkers(const std::array<bool, ZEN_MAX_INSTRUMENTS>& marked) {
    for (int32_t i = 0; i < ZEN_MAX_INSTRUMENTS; ++i)
        if (marked[i]) slots_[i].askToEnd();
    // One deadline for all marked slots, taken after every worker was asked to end, so N workers
    // together take about one worker wait, not N.
    const auto deadline = std::chrono::steady_clock::now() + kWorkerWait;
    for (int32_t i = 0; i < ZEN_MAX_INSTRUMENTS; ++i)
        if (marked[i]) slots_[i].finishEnd(deadline);
}

InstrumentSlot* Session::slotOfLogicalId(int32_t logicalId) {
    // Searches only the configured slots and returns the first one with that logical ID.
    for (int32_t i = 0; i < instrumentCount_; ++i)
        if (slots_[i].logicalId() == logicalId) return &slots_[i];
    return nullptr;
}

int32_t Session::logicalIdOfSerial(int32_t serialNumber) {
    std::lock_guard<std::mutex> guard(directoryMutex_);
    for (int32_t i = 0; i < directoryCount_; ++i)
        if (directory_[i].serialNumber == serialNumber) return directory_[i].logicalId;
    return 0;
}

} // namespace zentiq
