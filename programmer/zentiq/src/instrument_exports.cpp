// Instrument discovery, configuration, runs and status exports.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bounded_text.h"
#include "export_guard.h"
#include "instrument_scan.h"
#include "morvane.h"
#include "tolvar.h"

using namespace zentiq;

// The packed layouts the application relies on: 50 + 20 bytes per device entry, two int32 values
// per instrument pair, and a code before the status text.
static_assert(sizeof(ZEN_DeviceEntry) == 70, "device list entry is 70 bytes");
static_assert(sizeof(ZEN_ConnectedInstrument) == 8, "connected instrument is 8 bytes");
static_assert(sizeof(ZEN_InstrumentConfiguration) == 8, "instrument configuration is 8 bytes");
static_assert(sizeof(ZEN_Status) == 4 + ZEN_STATUS_TEXT_SIZE, "status is a code and its text");

namespace {

Session& session() {
    return Session::instance();
}

// The serial field is first copied into a bounded, terminated buffer so strtol cannot read past
// it; "1001" gives 1001, and a non-numeric text such as "ERROR" gives 0.
int32_t serialNumberOf(const VxlInstrumentRecord& record) {
    char digits[VXL_INSTRUMENT_STRING_SIZE];
    copyBounded(digits, record.serialNumber);
    return static_cast<int32_t>(std::strtol(digits, nullptr, 10));
}

// Tolvar's enumeration in the form of Morvane's, which names the instrument type.
int32_t tolvarDevicesConnected(const char*, VxlInstrumentRecord* records, int32_t capacity, int32_t* count) {
    return TOLVAR_GetDevicesConnected(records, static_cast<uint32_t>(capacity), count);
}

// The instruments on the bus: the records filled and how many of them hold data.
struct BusInstruments {
    std::vector<VxlInstrumentRecord> records =
        std::vector<VxlInstrumentRecord>(VXL_INSTRUMENT_BUFFER_RECORDS);
    int32_t found = 0;

    // The enumerator's count goes into `found`, which can exceed the buffer because every
    // instrument on the bus is counted; filled() bounds it to the buffer.
    template <typename Enumerate> bool enumerate(Enumerate enumerateInstruments) {
        const EnumerationTurn turn;
        return enumerateInstruments(VXL_INSTRUMENT_TYPE, records.data(), VXL_INSTRUMENT_BUFFER_RECORDS,
                                    &found) != 0;
    }
    int32_t filled() const {
        return found < VXL_INSTRUMENT_BUFFER_RECORDS ? found : VXL_INSTRUMENT_BUFFER_RECORDS;
    }
    bool contains(int32_t serialNumber) const {
        for (int32_t i = 0; i < filled(); ++i)
            if (serialNumberOf(records[i]) == serialNumber) return true;
        return false;
    }
};

// The slot of a logical ID when the session is ready for runs; null with the error pending.
InstrumentSlot* readySlot(int32_t logicalId) {
    Session& s = session();
    if (!s.requireReady()) return nullptr;
    InstrumentSlot* slot = s.slotOfLogicalId(logicalId);
    if (!slot) s.error.set(text::kInvalidSerialNumber);
    return slot;
}

// Returns 1 once the slot has been handed the operation and the session's steps; the run's outcome
// comes later through the status or the callback.
int32_t runOperations(int32_t logicalId, Operation operation) {
    InstrumentSlot* slot = readySlot(logicalId);
    if (!slot) return 0;
    slot->runOperations(operation, session().steps);
    return 1;
}

} // namespace

extern "C" {

// Enumerates through Morvane rather than Tolvar directly. At most min(filled, capacity) entries
// are written, while `count` gets every instrument found, which may be more. Any record not marked
// opened counts as busy.
ZEN_API int32_t ZEN_GetInstrumentsConnected(ZEN_ConnectedInstrument* list, int32_t capacity, int32_t* count) {
    return guarded([&] {
        if (!session().requireSession()) return 0;
        BusInstruments bus;
        if (!bus.enumerate(MOR_GetDevicesConnected)) return 0;
        for (int32_t i = 0; i < bus.filled() && i < capacity; ++i) {
            list[i].serialNumber = serialNumberOf(bus.records[i]);
            list[i].busy = bus.records[i].status != VXL_INSTRUMENT_STATUS_OPENED;
        }
        if (count) *count = bus.found;
        return 1;
    });
}

ZEN_API int32_t ZEN_SetInstrumentsConfiguration(const ZEN_InstrumentConfiguration* list, int32_t n) {
    return guarded([&] {
        Session& s = session();
        if (!s.requireSession()) return 0;
        // Both bounds are checked before the bus is enumerated.
        if (n <= 0) {
            s.error.set(text::kConfigurationError, text::kNoInstrumentConfigured);
            return 0;
        }
        if (n > ZEN_MAX_INSTRUMENTS) {
            s.error.set(text::kConfigurationError, text::kTooManyInstruments);
            return 0;
        }
        BusInstruments bus;
        // Uses Tolvar directly, so on failure Tolvar's own error text becomes the detail of the
        // USB communication error.
        if (!bus.enumerate(tolvarDevicesConnected)) {
            char detail[TOLVAR_ERROR_TEXT_SIZE] = {};
            TOLVAR_GetError(detail);
            // Terminates the copy even if Tolvar filled the whole buffer.
            detail[sizeof detail - 1] = '\0';
            s.error.set(text::kUsbCommunicationError, detail);
            return 0;
        }
        // Every configured serial must be on the bus. The first missing one fails the call with
        // its number in the text, and the session is changed only after all of them pass.
        for (int32_t i = 0; i < n; ++i) {
            if (bus.contains(list[i].serialNumber)) continue;
            char detail[128];
            std::snprintf(detail, sizeof detail, text::kInstrumentNotConnected, list[i].serialNumber);
            s.error.set(text::kConfigurationError, detail);
            return 0;
        }
        s.configureInstruments(list, n);
        s.flags |= kInstrumentsConfigured;
        return 1;
    });
}

ZEN_API int32_t ZEN_StartProgramming(int32_t logicalId) {
    return guarded([&] { return runOperations(logicalId, Operation::Program); });
}

ZEN_API int32_t ZEN_ReadDeviceMemory(int32_t logicalId) {
    return guarded([&] { return runOperations(logicalId, Operation::ReadMemory); });
}

ZEN_API int32_t ZEN_GetButtonStatus(int32_t logicalId, int32_t* pressed, ZEN_Status* status) {
    return guarded([&] {
        InstrumentSlot* slot = readySlot(logicalId);
        if (!slot) return 0;
        // A slot that is not idle (running, finished or closed) returns 1 without writing
        // `pressed` or `status`.
        if (slot->readStatus() != kSlotIdle) return 1;
        slot->runButtonRead();
        // Polls every kStatusPollInterval until the worker reports the button read finished, the
        // worker closes, or kWorkerWait has passed.
        const auto deadline = std::chrono::steady_clock::now() + kWorkerWait;
        for (;;) {
            const SlotStatus now = slot->readStatus();
            if (now == kSlotButtonFinished) break;
            // The worker closed during the button read, or is stuck in it: no answer is coming.
            if (now == kSlotClosed || std::chrono::steady_clock::now() >= deadline) {
                session().error.set(text::kCriticalThreadError);
                return 0;
            }
            slot->waitForDone(kStatusPollInterval);
        }
        *pressed = slot->takeButtonPressed();
        slot->reportButton(*status);
        return 1;
    });
}

ZEN_API int32_t ZEN_GetInstrumentStatus(int32_t logicalId, ZEN_Status* status) {
    return guarded([&] {
        // The status is cleared first, so even a failed call leaves code 0 and an empty text.
        status->code = ZEN_STATUS_NO_ERRORS;
        status->text[0] = '\0';
        InstrumentSlot* slot = readySlot(logicalId);
        if (!slot) return 0;
        switch (slot->readStatus()) {
        // Idle and closed slots report the outcome of their last operations. A running or
        // just-finished run reads as working, and a button read leaves the cleared status.
        case kSlotIdle:
        case kSlotClosed:
            slot->reportOperations(*status);
            break;
        case kSlotOperationsRunning:
        case kSlotOperationsFinished:
            status->code = ZEN_STATUS_WORKING;
            copyBounded(status->text, text::kWorking);
            break;
        case kSlotButtonRunning:
        case kSlotButtonFinished:
            break;
        }
        return 1;
    });
}

} // extern "C"
