#pragma once
// One configured instrument: its worker thread, the start/done hand-over and the state they share.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "programmer/vexel_records.h"
#include "zentiq.h"

namespace zentiq {

enum class SlotCommand : int32_t { Operations = 0, Button = 1 };
enum class Operation : int32_t { ReadMemory = 0, Program = 1 };

// What a slot status read reports (the status column of the hand-over table).
enum SlotStatus : int32_t {
    kSlotIdle = 0,
    kSlotOperationsRunning = 1,
    kSlotOperationsFinished = 2,
    kSlotButtonRunning = 3,
    kSlotButtonFinished = 4,
    kSlotClosed = 5
};

using StepList = std::array<VxlStepPair, VXL_STEP_LIST_CAPACITY>;

// The longest a caller waits for a worker: to end, or to read its START button.
constexpr std::chrono::milliseconds kWorkerWait{1000};

struct WorkerState;

class InstrumentSlot {
  public:
    InstrumentSlot() = default;
    ~InstrumentSlot();
    InstrumentSlot(const InstrumentSlot&) = delete;
    InstrumentSlot& operator=(const InstrumentSlot&) = delete;

    // Starts the worker for an instrument; an enabled slot is left as it is. Throws
    // std::system_error when no thread can be started.
    void startWorker(int32_t serialNumber, int32_t logicalId);
    // Ending a worker takes two calls, so that several workers end side by side: askToEnd() lets
    // the worker end once its current command is through; finishEnd() waits for it until
    // `deadline` and closes the slot. A worker still busy then is left to finish on its own.
    void askToEnd();
    void finishEnd(std::chrono::steady_clock::time_point deadline);

    bool isEnabled() const;
    int32_t serialNumber() const { return serialNumber_; }
    int32_t logicalId() const { return logicalId_; }

    // Hands the worker a programming or read run; a closed slot ignores it.
    void runOperations(Operation operation, const StepList& steps);
    // Hands the worker a START-button read; a closed slot ignores it.
    void runButtonRead();

    // Reads the status without waiting; reading "just finished" rearms it to idle.
    SlotStatus readStatus();
    // Waits at most `timeout` for the worker to finish its command.
    void waitForDone(std::chrono::milliseconds timeout);

    // Takes (and clears) the START-button state of the last button read.
    int32_t takeButtonPressed();
    // The status report of the last operations run and of the last button read.
    void reportOperations(ZEN_Status& status);
    // Leaves the status untouched when the button error slot holds a type without a report.
    void reportButton(ZEN_Status& status);

  private:
    std::shared_ptr<WorkerState> state_;
    std::thread worker_;
    int32_t serialNumber_ = 0;
    int32_t logicalId_ = 0;
};

} // namespace zentiq
