// The worker thread of one instrument: waits for a command, runs it through Morvane on this
// thread (the family driver keeps the open instrument per thread), and hands the outcome back.
#include <exception>

#include "bounded_text.h"
#include "instrument_scan.h"
#include "morvane.h"
#include "texts.h"
#include "worker_state.h"

namespace zentiq {
namespace {

// What one command needs from the shared state, copied when it starts.
struct Command {
    SlotCommand kind;
    Operation operation;
    StepList steps;
};

class Worker {
  public:
    explicit Worker(std::shared_ptr<WorkerState> state) : state_(std::move(state)) {}

    void run() {
        // A failed wait, or a driver failure that escapes as an exception, ends the worker with
        // an internal thread error; its port is left to the driver.
        try {
            serve();
            closePort();
        } catch (const std::exception&) {
            failInternally();
        }
        state_->exited.set();
    }

  private:
    void serve() {
        for (;;) {
            state_->startEvent.wait();
            Command command;
            {
                // Woken without a command: asked to end. A command handed over before that runs
                // first, so that asking a worker to end never drops a run it has accepted.
                std::lock_guard<std::mutex> guard(state_->lock);
                if (!state_->commandPending) return;
                state_->commandPending = false;
                command = {state_->command, state_->operation, state_->steps};
            }
            if (command.kind == SlotCommand::Operations)
                runOperations(command);
            else
                runButtonRead();
            state_->doneEvent.set();
            std::lock_guard<std::mutex> guard(state_->lock);
            // A command handed over while this one ran keeps its start.
            if (state_->commandPending) continue;
            state_->startEvent.reset();
            // A worker that was asked to end while it was busy must not wait for a start again.
            if (!state_->mayContinue) return;
        }
    }

    void runOperations(const Command& command) {
        VxlProgrammingResult result{};
        if (!programmingCycle(command, result)) {
            storeDriverError(state_->operationsError);
            closePortAfterFailure(state_->operationsError);
            return;
        }
        result.text[sizeof result.text - 1] = '\0';
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->result = result;
        state_->operationsError.type = result.resultCode != VXL_RESULT_OK ? kResultError : kNoError;
        copyBounded(state_->operationsError.text, result.text);
    }

    void runButtonRead() {
        int32_t pressed = 0;
        if (!buttonCycle(pressed)) {
            storeDriverError(state_->buttonError);
            closePortAfterFailure(state_->buttonError);
            return;
        }
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->buttonPressed = pressed;
        state_->buttonError.type = kNoError;
        state_->buttonError.text[0] = '\0';
    }

    bool programmingCycle(const Command& command, VxlProgrammingResult& result) {
        if (!openPort()) return false;
        if (command.operation == Operation::Program) {
            if (!MOR_StartProgramming(VXL_MODE_PROGRAM)) return false;
            if (!MOR_ExecDeviceProgramming(command.steps.data())) return false;
        } else {
            if (!MOR_StartProgramming(VXL_MODE_READ)) return false;
            if (!MOR_ReadDeviceMemory()) return false;
        }
        return MOR_EndProgramming() && MOR_GetProgrammingResult(&result);
    }

    bool buttonCycle(int32_t& pressed) {
        if (!openPort()) return false;
        pressed = 0;
        return MOR_EnableSTARTButton(1) && MOR_ReadSTARTButton(&pressed);
    }

    bool openPort() {
        if (portOpen_) return true;
        const PortOpeningTurn turn;
        if (!MOR_OpenInstrumentPort(state_->serialNumber)) return false;
        portOpen_ = true;
        return true;
    }

    void closePort() {
        if (!portOpen_) return;
        MOR_CloseInstrumentPort();
        portOpen_ = false;
    }

    // After a failed cycle the port is closed; a failure there replaces the stored text.
    void closePortAfterFailure(ErrorSlot& error) {
        if (!portOpen_) return;
        if (!MOR_CloseInstrumentPort()) storeDriverError(error);
        portOpen_ = false;
    }

    void storeDriverError(ErrorSlot& error) {
        char text[MOR_ERROR_TEXT_SIZE] = {};
        MOR_GetErrorMessage(text);
        text[sizeof text - 1] = '\0';
        std::lock_guard<std::mutex> guard(state_->lock);
        error.type = kDeviceError;
        copyBounded(error.text, text);
    }

    void failInternally() {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->operationsError.type = kThreadError;
        copyBounded(state_->operationsError.text, text::kInternalThreadError);
        state_->enabled = false;
    }

    std::shared_ptr<WorkerState> state_;
    bool portOpen_ = false;
};

} // namespace

void runWorker(std::shared_ptr<WorkerState> state) {
    Worker(std::move(state)).run();
}

} // namespace zentiq
