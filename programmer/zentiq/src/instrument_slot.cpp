/*
 * Drives one instrument's worker thread from the caller's side. startWorker creates a fresh shared
 * WorkerState and thread. The run calls fill in a command under the state's lock and then set the
 * start event; readStatus and waitForDone watch the events, and the take and report calls read
 * back what the worker stored. Ending takes askToEnd, then finishEnd, and a worker that misses the
 * deadline is detached while its own shared pointer keeps the state alive.
 */
#include "instrument_slot.h"

#include <algorithm>

#include "bounded_text.h"
#include "step_codes.h"
#include "texts.h"
#include "worker_state.h"

namespace zentiq {
namespace {

void report(ZEN_Status& status, int32_t code, const char* text) {
    status.code = code;
    copyBounded(status.text, text);
}

// The outcomes that the operations and the button report alike; false for any other.
bool reportCommonError(ZEN_Status& status, const ErrorSlot& error) {
    // Only these three types map to a fixed report; a result error needs the stored result code,
    // so after a false return the caller handles it.
    switch (error.type) {
    case kNoError:
        report(status, ZEN_STATUS_NO_ERRORS, text::kNoErrors);
        return true;
    case kDeviceError:
        report(status, ZEN_STATUS_DEVICE_ERROR, error.text);
        return true;
    case kThreadError:
        report(status, ZEN_STATUS_THREAD_ERROR, error.text);
        return true;
    default:
        return false;
    }
}

} // namespace

InstrumentSlot::~InstrumentSlot() {
    // A worker still attached at unload is left to finish on its own; its state outlives the slot.
    if (worker_.joinable()) worker_.detach();
}

void InstrumentSlot::startWorker(int32_t serialNumber, int32_t logicalId) {
    // A slot that is already enabled keeps its worker, so a reconfiguration that keeps the same
    // instrument in this slot does not restart it.
    if (isEnabled()) return;
    // Assigning a new thread to a still joinable std::thread would call std::terminate, so the old
    // one is let go first.
    if (worker_.joinable()) worker_.detach(); // a worker that closed itself is on its way out
    // Each start gets a fresh state, so an earlier, detached worker writes only to its own old
    // state.
    auto state = std::make_shared<WorkerState>(serialNumber, logicalId);
    state->startEvent.reset();
    state->doneEvent.reset();
    state->enabled = true; // not shared yet
    // The thread gets its own copy of the shared pointer; if creating it throws, state_ and both
    // IDs keep their old values.
    worker_ = std::thread(runWorker, state);
    state_ = std::move(state);
    serialNumber_ = serialNumber;
    logicalId_ = logicalId;
}

void InstrumentSlot::askToEnd() {
    // With no joinable worker there is nothing to wake.
    if (!state_ || !worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->mayContinue = false;
    }
    // A start with no command pending makes the worker find commandPending false and return.
    state_->startEvent.set();
}

void InstrumentSlot::finishEnd(std::chrono::steady_clock::time_point deadline) {
    if (!state_) return;
    if (worker_.joinable()) {
        // Time left until the shared deadline, clamped to zero. For example, with the deadline
        // 1000 ms after askToEnd and 1200 ms gone, the wait only checks whether the worker has
        // already exited.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (state_->exited.waitFor(std::max(left, std::chrono::milliseconds::zero())))
            worker_.join();
        else
            worker_.detach();
    }
    std::lock_guard<std::mutex> guard(state_->lock);
    // The slot reads as closed whether the worker was joined or detached, which lets startWorker
    // start a new one.
    state_->enabled = false;
}

bool InstrumentSlot::isEnabled() const {
    if (!state_) return false;
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->enabled;
}

void InstrumentSlot::runOperations(Operation operation, const StepList& steps) {
    if (!state_) return;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        // A worker that failed internally clears enabled, so later commands are dropped here
        // instead of waiting for an answer that never comes.
        if (!state_->enabled) return;
        state_->commandPending = true;
        state_->command = SlotCommand::Operations;
        state_->operation = operation;
        state_->steps = steps;
    }
    state_->startEvent.set();
}

void InstrumentSlot::runButtonRead() {
    if (!state_) return;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (!state_->enabled) return;
        state_->commandPending = true;
        state_->command = SlotCommand::Button;
        // Cleared before the read, so a failed read leaves zero for takeButtonPressed.
        state_->buttonPressed = 0;
    }
    state_->startEvent.set();
}

SlotStatus InstrumentSlot::readStatus() {
    if (!state_) return kSlotClosed;
    std::lock_guard<std::mutex> guard(state_->lock);
    if (!state_->enabled) return kSlotClosed;
    const bool operations = state_->command == SlotCommand::Operations;
    // The worker keeps start set while a command runs, so start is checked before done; done stays
    // set from the previous command until it is read.
    if (state_->startEvent.isSet()) return operations ? kSlotOperationsRunning : kSlotButtonRunning;
    if (!state_->doneEvent.isSet()) return kSlotIdle;
    // Finished is reported once: resetting done makes the next read idle.
    state_->doneEvent.reset();
    return operations ? kSlotOperationsFinished : kSlotButtonFinished;
}

void InstrumentSlot::waitForDone(std::chrono::milliseconds timeout) {
    if (state_) state_->doneEvent.waitFor(timeout);
}

int32_t InstrumentSlot::takeButtonPressed() {
    if (!state_) return 0;
    std::lock_guard<std::mutex> guard(state_->lock);
    const int32_t pressed = state_->buttonPressed;
    state_->buttonPressed = 0;
    return pressed;
}

void InstrumentSlot::reportOperations(ZEN_Status& status) {
    if (!state_) return;
    std::lock_guard<std::mutex> guard(state_->lock);
    if (reportCommonError(status, state_->operationsError)) return;
    // A result error reports the status mapped from the driver's result code, together with the
    // result text; any other type leaves the status unchanged.
    if (state_->operationsError.type == kResultError) {
        status.code = statusCodeForResultCode(state_->result.resultCode);
        copyBounded(status.text, state_->result.text);
    }
}

void InstrumentSlot::reportButton(ZEN_Status& status) {
    if (!state_) return;
    std::lock_guard<std::mutex> guard(state_->lock);
    reportCommonError(status, state_->buttonError);
}

} // namespace zentiq
