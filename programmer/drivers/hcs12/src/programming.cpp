/*
 * Runs programming and read-back on the calling thread's instrument. startProgramming records a
 * mode; execDeviceProgramming or readDeviceMemory then require that mode, an open session and an
 * open port. A Run object connects to the target and checks that it reports the session's device
 * name. It carries out the steps, reports progress and errors through the session's callback, and
 * stores the outcome per thread for programmingResult. Only a lost link makes an entry point fail;
 * target and step failures travel in the stored result code and text.
 */
#include "programming.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver_error.h"
#include "instrument_port.h"
#include "programmer/instrument_protocol.h"
#include "session.h"

namespace hcs12 {
namespace {

constexpr uint16_t kWriteBlock = 256;
constexpr uint16_t kReadBlock = VXL_BLOCK_SIZE;
// A step list longer than every id once is not a list a caller meant.
constexpr int kMaxListEntries = 64;

// Per-thread state: the mode set by startProgramming (0 after endProgramming) and the last run's
// result.
struct ThreadRun {
    int32_t mode = 0;
    bool hasResult = false;
    VxlProgrammingResult result{};
};

thread_local ThreadRun threadRun;

// This prints at least four hex digits: 0x12 gives "0x0012". A full 32-bit value needs 11 bytes,
// which fits in 16.
std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

class Run {
  public:
    Run(InstrumentPort& port, std::vector<uint8_t> image)
        : port_(port), image_(std::move(image)), callback_(session().callback()) {}

    void begin() { event(VXL_EVENT_START, nullptr); }
    void end() { event(VXL_EVENT_END, nullptr); }

    bool connectTarget() {
        const CommandResult reply = port_.connect();
        if (!checked(reply, VXL_RESULT_TARGET_NOT_RESPONDING, "connecting to the target")) return false;
        // The payload is the device name the target reports. The comparison ignores case, so names
        // differing only in case pass.
        const std::string reported(reply.payload.begin(), reply.payload.end());
        const std::string expected = session().device();
        if (strcasecmp(reported.c_str(), expected.c_str()) != 0)
            return fail(VXL_RESULT_DEVICE_MISMATCH,
                        "The target is a " + reported + ", not a " + expected + ".");
        return true;
    }

    bool runStep(int32_t id) {
        // Progress 0 is sent before the step and 100 only after success. Ids without a case
        // succeed without any command.
        progress(id, 0);
        bool ok = true;
        switch (id) {
        case VXL_STEP_ERASE_FLASH:
            ok = checked(port_.erase(), VXL_RESULT_ERASE_FAILED, "erasing the flash");
            break;
        case VXL_STEP_BLANK_CHECK_FLASH:
            ok = compareFlash(id, nullptr);
            break;
        case VXL_STEP_PROGRAM_FLASH:
            ok = programFlash(id);
            break;
        case VXL_STEP_VERIFY_FLASH:
            ok = compareFlash(id, image_.data());
            break;
        case VXL_STEP_RUN_TARGET:
            ok = checked(port_.run(), VXL_RESULT_TARGET_NOT_RESPONDING, "starting the target application");
            break;
        case VXL_STEP_TARGET_OFF:
            ok = checked(port_.disconnect(), VXL_RESULT_INSTRUMENT_FAILED, "switching the target off");
            break;
        default:
            // No EEPROM, trimming or option bytes on these devices: nothing to do.
            break;
        }
        if (ok) progress(id, 100);
        return ok;
    }

    bool readFlash(std::vector<uint8_t>& image) {
        for (uint32_t offset = 0; offset < kFlashSize; offset += kReadBlock) {
            const CommandResult reply = port_.read(kFlashFirst + offset, kReadBlock);
            if (!checked(reply, VXL_RESULT_TARGET_NOT_RESPONDING, "reading the flash")) return false;
            // A block of the wrong size is refused before the copy, so exactly kReadBlock bytes
            // land at each offset of the kFlashSize image.
            if (reply.payload.size() != kReadBlock)
                return fail(VXL_RESULT_INSTRUMENT_FAILED,
                            "The instrument answered a read with a short block.");
            std::copy(reply.payload.begin(), reply.payload.end(), image.begin() + offset);
        }
        return true;
    }

    void store(const std::string& successText) {
        ThreadRun& run = threadRun;
        // code_ stays VXL_RESULT_OK unless fail ran, so the stored text is either successText or
        // the last failure text, cut to fit result.text.
        run.hasResult = true;
        run.result = VxlProgrammingResult{};
        run.result.resultCode = code_;
        const std::string& text = code_ == VXL_RESULT_OK ? successText : text_;
        std::snprintf(run.result.text, sizeof run.result.text, "%s", text.c_str());
        // Only a lost link makes the entry point return 0, so only then is the thread's error set
        // for MOR_GetErrorMessage.
        if (linkLost_) setError(text_);
    }

    bool linkLost() const { return linkLost_; }

  private:
    void event(int32_t type, int32_t* data) {
        // The callback never gets null data: two zeros stand in.
        int32_t none[2] = {0, 0};
        if (callback_) callback_(port_.serialNumber(), type, data ? data : none);
    }

    void progress(int32_t step, int32_t percent) {
        int32_t data[2] = {step, percent};
        event(VXL_EVENT_PROGRESS, data);
    }

    bool fail(int32_t code, const std::string& text) {
        // The last failure overwrites code_ and text_.
        code_ = code;
        text_ = text;
        std::vector<char> message(text.begin(), text.end());
        message.push_back('\0');
        // The error event passes a null-terminated copy of the text through the int32_t*
        // parameter. It returns false so callers can return fail(...) directly.
        event(VXL_EVENT_ERROR, reinterpret_cast<int32_t*>(message.data()));
        return false;
    }

    // A command's outcome: the link lost, the target gone, or the step's own failure.
    bool checked(const CommandResult& reply, int32_t failureCode, const std::string& what) {
        // The link is checked first, because a status byte means nothing without a reply.
        if (!reply.linkOk) {
            linkLost_ = true;
            return fail(VXL_RESULT_INSTRUMENT_FAILED,
                        "Communication with the instrument lost while " + what + ".");
        }
        // A missing or unconnected target is reported as not responding, whatever failureCode the
        // step passed.
        if (reply.status == VXL_STATUS_NO_TARGET || reply.status == VXL_STATUS_NOT_CONNECTED)
            return fail(VXL_RESULT_TARGET_NOT_RESPONDING, "The target does not respond while " + what + ".");
        if (reply.status != VXL_STATUS_OK) return fail(failureCode, "Failure while " + what + ".");
        return true;
    }

    // Reports progress in steps of ten percent while `done` of `total` blocks are through.
    void blockProgress(int32_t step, uint32_t done, uint32_t total, int32_t& reported) {
        // With 64 blocks, block 7 gives 10 and is reported as 10, and block 13 gives 20. A jump
        // from 10 to 25 is reported as 20. 100 is left for runStep after success.
        const int32_t percent = int32_t(done * 100 / total);
        if (percent >= reported + 10 && percent < 100) {
            reported = percent - percent % 10;
            progress(step, reported);
        }
    }

    // Blank check (expected null: every cell erased) or verify against `expected`.
    bool compareFlash(int32_t step, const uint8_t* expected) {
        // A blank check compares every byte with kErasedValue.
        const bool blankCheck = expected == nullptr;
        int32_t reported = 0;
        for (uint32_t offset = 0; offset < kFlashSize; offset += kReadBlock) {
            const CommandResult reply = port_.read(kFlashFirst + offset, kReadBlock);
            if (!checked(reply, blankCheck ? VXL_RESULT_BLANK_CHECK_FAILED : VXL_RESULT_VERIFY_FAILED,
                         blankCheck ? "checking the flash is blank" : "verifying the flash"))
                return false;
            // Only the returned bytes are compared. The first mismatch reports its address and
            // ends the step.
            for (size_t i = 0; i < reply.payload.size(); ++i) {
                const uint8_t want = blankCheck ? kErasedValue : expected[offset + i];
                if (reply.payload[i] == want) continue;
                const std::string at = hex(kFlashFirst + offset + uint32_t(i));
                return blankCheck
                           ? fail(VXL_RESULT_BLANK_CHECK_FAILED, "Blank check failed at address " + at + ".")
                           : fail(VXL_RESULT_VERIFY_FAILED, "Verify failed at address " + at + ".");
            }
            blockProgress(step, offset / kReadBlock + 1, kFlashSize / kReadBlock, reported);
        }
        return true;
    }

    bool programFlash(int32_t step) {
        int32_t reported = 0;
        for (uint32_t offset = 0; offset < kFlashSize; offset += kWriteBlock) {
            const uint8_t* block = image_.data() + offset;
            // Blocks that hold only the erased value are not written, but progress still counts
            // them.
            const bool erased =
                std::all_of(block, block + kWriteBlock, [](uint8_t b) { return b == kErasedValue; });
            if (!erased &&
                !checked(port_.write(kFlashFirst + offset, block, kWriteBlock), VXL_RESULT_PROGRAM_FAILED,
                         "programming the flash at " + hex(kFlashFirst + offset)))
                return false;
            blockProgress(step, offset / kWriteBlock + 1, kFlashSize / kWriteBlock, reported);
        }
        return true;
    }

    InstrumentPort& port_;
    std::vector<uint8_t> image_;
    MorCallback callback_;
    int32_t code_ = VXL_RESULT_OK;
    std::string text_;
    bool linkLost_ = false;
};

// The calling thread's port, when the run may start in `mode`.
InstrumentPort* portFor(int32_t mode) {
    InstrumentPort* port = InstrumentPort::current();
    if (!port) return nullptr;
    if (!session().isOpen()) {
        setError("No programming session open.");
        return nullptr;
    }
    // The run's mode must match the last startProgramming on this thread; after endProgramming the
    // mode is 0.
    if (threadRun.mode != mode) {
        setError("MOR_StartProgramming(" + std::to_string(mode) + ") must come first.");
        return nullptr;
    }
    return port;
}

} // namespace

void defaultSteps(VxlStepPair (&list)[VXL_STEP_LIST_CAPACITY]) {
    // Erase, blank check, program, verify and target off are enabled; every other entry is listed
    // but disabled, and VXL_STEP_LIST_END closes the list.
    static const VxlStepPair kDefault[VXL_STEP_LIST_CAPACITY] = {{VXL_STEP_ERASE_FLASH, 1},
                                                                 {VXL_STEP_BLANK_CHECK_FLASH, 1},
                                                                 {VXL_STEP_PROGRAM_FLASH, 1},
                                                                 {VXL_STEP_VERIFY_FLASH, 1},
                                                                 {VXL_STEP_FLASH_PREPARE, 0},
                                                                 {VXL_STEP_ERASE_EEPROM, 0},
                                                                 {VXL_STEP_BLANK_CHECK_EEPROM, 0},
                                                                 {VXL_STEP_PROGRAM_EEPROM, 0},
                                                                 {VXL_STEP_VERIFY_EEPROM, 0},
                                                                 {VXL_STEP_EEPROM_PREPARE, 0},
                                                                 {10, 0},
                                                                 {11, 0},
                                                                 {12, 0},
                                                                 {13, 0},
                                                                 {14, 0},
                                                                 {VXL_STEP_TRIMMING, 0},
                                                                 {VXL_STEP_SECURE_DEVICE, 0},
                                                                 {VXL_STEP_RUN_TARGET, 0},
                                                                 {VXL_STEP_TARGET_OFF, 1},
                                                                 {VXL_STEP_LIST_END, 0}};
    std::copy(std::begin(kDefault), std::end(kDefault), std::begin(list));
}

bool startProgramming(int32_t mode) {
    // An open port is required before a mode can be recorded.
    if (!InstrumentPort::current()) return false;
    if (mode != VXL_MODE_PROGRAM && mode != VXL_MODE_READ) {
        setError("Unknown programming mode " + std::to_string(mode) + ".");
        return false;
    }
    threadRun.mode = mode;
    // Clearing hasResult keeps a new run from reporting the previous run's result.
    threadRun.hasResult = false;
    return true;
}

bool endProgramming() {
    // Only the mode is cleared, so the last result stays readable.
    threadRun.mode = 0;
    return true;
}

bool execDeviceProgramming(const VxlStepPair* steps) {
    if (!steps) {
        setError("No programming steps given.");
        return false;
    }
    InstrumentPort* port = portFor(VXL_MODE_PROGRAM);
    if (!port) return false;
    Run run(*port, session().image());
    run.begin();
    if (run.connectTarget()) {
        // Steps run in list order until VXL_STEP_LIST_END or kMaxListEntries. Disabled steps are
        // skipped, and the first failing step stops the list. If connecting fails, no step runs.
        for (int i = 0; i < kMaxListEntries && steps[i].stepId != VXL_STEP_LIST_END; ++i)
            if (steps[i].enabled && !run.runStep(steps[i].stepId)) break;
    }
    // The result is stored whether the run succeeded or not, so programmingResult always has an
    // outcome after a run.
    run.store("Device programmed successfully.");
    run.end();
    // This returns true even when the target or a step failed; the stored result code carries that
    // failure.
    return !run.linkLost();
}

bool readDeviceMemory() {
    InstrumentPort* port = portFor(VXL_MODE_READ);
    if (!port) return false;
    Run run(*port, {});
    run.begin();
    // The image starts as erased bytes and reaches the session only when the whole flash was read.
    std::vector<uint8_t> image(kFlashSize, kErasedValue);
    if (run.connectTarget() && run.readFlash(image)) session().storeImage(image);
    run.store("Device memory read into the programming buffer.");
    run.end();
    return !run.linkLost();
}

bool programmingResult(VxlProgrammingResult* result) {
    if (!result) return false;
    // Before any run since the last startProgramming there is nothing to copy.
    if (!threadRun.hasResult) {
        setError("No programming result available.");
        return false;
    }
    *result = threadRun.result;
    return true;
}

} // namespace hcs12
