#pragma once
// The one programming session of the process: flags, preconditions, steps and instrument slots.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "instrument_slot.h"
#include "pending_error.h"
#include "zentiq.h"

namespace zentiq {

enum SessionFlag : uint32_t {
    kSessionStarted = 0x01,
    kDeviceSelected = 0x02,
    kSettingsGiven = 0x04,
    kBufferFilled = 0x08,
    kStepsDefined = 0x10,
    kInstrumentsConfigured = 0x20,
};

// How long a status poll sleeps between reads when the worker has not finished yet.
constexpr std::chrono::milliseconds kStatusPollInterval{2};

class Session {
  public:
    // Never destroyed: a worker left to finish on its own may still relay events at exit.
    static Session& instance();

    // Each returns false, with the error pending, when its flags are missing.
    bool requireSession();
    bool requireDevice();
    bool requireReady();

    bool has(uint32_t flag) const { return (flags & flag) != 0; }

    // Starts slot i for entry i; first ends the workers of slots whose instrument changed or that
    // are no longer configured.
    void configureInstruments(const ZEN_InstrumentConfiguration* list, int32_t n);
    // Ends the workers of every slot from `firstSlot` on.
    void retireWorkers(int32_t firstSlot);
    // The configured slot of a logical ID, or null.
    InstrumentSlot* slotOfLogicalId(int32_t logicalId);
    // The logical ID configured for an instrument serial number, 0 when none. Any thread.
    int32_t logicalIdOfSerial(int32_t serialNumber);

    uint32_t flags = 0;
    PendingError error;
    std::atomic<ZEN_CallBack> callback{nullptr};
    StepList steps{};

  private:
    Session() = default;
    // Ends the workers of the marked slots side by side: each may finish its current command,
    // all of them together within the worker wait.
    void endWorkers(const std::array<bool, ZEN_MAX_INSTRUMENTS>& marked);

    std::array<InstrumentSlot, ZEN_MAX_INSTRUMENTS> slots_;
    int32_t instrumentCount_ = 0;

    // What the callback relay reads from the workers' threads.
    std::mutex directoryMutex_;
    std::array<ZEN_InstrumentConfiguration, ZEN_MAX_INSTRUMENTS> directory_{};
    int32_t directoryCount_ = 0;
};

} // namespace zentiq
