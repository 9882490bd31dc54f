#pragma once
// The state a slot shares with its worker thread. Owned jointly by both, so that a worker left to
// finish on its own after the slot was closed still writes only into memory that is alive.
#include <cstdint>
#include <mutex>

#include "instrument_slot.h"
#include "manual_reset_event.h"

namespace zentiq {

struct ErrorSlot {
    int32_t type = 0; // 0 none, 1 programming result reports a failure, 2 device/driver error, 3 thread error
    char text[ZEN_STATUS_TEXT_SIZE] = {};
};

enum ErrorType : int32_t {
    kNoError = 0,
    kResultError = 1,
    kDeviceError = 2,
    kThreadError = 3,
};

struct WorkerState {
    WorkerState(int32_t serial, int32_t logical) : serialNumber(serial), logicalId(logical) {}

    const int32_t serialNumber;
    const int32_t logicalId;

    ManualResetEvent startEvent{true};
    ManualResetEvent doneEvent{true};
    ManualResetEvent exited{false};

    std::mutex lock; // guards everything below
    bool enabled = false;
    bool commandPending = false; // handed over, not yet taken up by the worker
    SlotCommand command = SlotCommand::Button;
    Operation operation = Operation::Program;
    StepList steps{};
    bool mayContinue = true;
    int32_t buttonPressed = 0;
    ErrorSlot operationsError;
    VxlProgrammingResult result{};
    ErrorSlot buttonError;
};

// Body of the worker thread.
void runWorker(std::shared_ptr<WorkerState> state);

} // namespace zentiq
