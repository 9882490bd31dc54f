// A family driver whose instrument-port close or START-button read can be made to hang, so that
// tests can meet a worker stuck in a driver call. Everything else succeeds at once.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "stall_driver.h"

namespace {

std::mutex mutex;
std::condition_variable changed;
int32_t armedCall = 0; // a StallDriverCall, 0 for none
bool stalled = false;
bool released = false;
bool sessionClosedWhileStalled = false;
std::atomic<bool> failNextButtonRead{false};
std::atomic<MorCallback> callback{nullptr};
// Tests drive a single instrument through this driver.
std::atomic<int32_t> openSerialNumber{0};

// No test waits longer than this; a forgotten release must not hang the test program.
constexpr std::chrono::seconds kLongestStall{20};

// Blocks the one call that was armed until the test releases it.
void stallIfArmed(int32_t call) {
    std::unique_lock<std::mutex> lock(mutex);
    if (armedCall != call) return;
    armedCall = 0;
    stalled = true;
    changed.notify_all();
    changed.wait_for(lock, kLongestStall, [] { return released; });
    stalled = false;
}

} // namespace

extern "C" {

MOR_API int32_t MOR_GetDriverInfoText(int32_t kind, char* text) {
    const char* answer = kind == MOR_INFO_VERSION ? "1.00-stall"
                         : kind == MOR_INFO_DATE  ? "01/01/26"
                                                  : "HCS12(X)";
    std::strcpy(text, answer);
    return 1;
}

MOR_API int32_t MOR_GetDeviceList(char** names, const char*) {
    static char device[] = "MC9S12NE64";
    names[0] = device;
    names[1] = nullptr;
    return 1;
}

MOR_API int32_t MOR_OpenSession(const char*, const char*) {
    return 1;
}
MOR_API int32_t MOR_SetSettings(const char*) {
    return 1;
}
MOR_API int32_t MOR_LoadFileToSession(const char*, int32_t, int32_t, int32_t) {
    return 1;
}
MOR_API int32_t MOR_StartProgramming(int32_t) {
    return 1;
}
MOR_API int32_t MOR_EndProgramming(void) {
    return 1;
}

MOR_API int32_t MOR_GetStepsList(int32_t, VxlStepPair* list) {
    list[0] = {VXL_STEP_PROGRAM_FLASH, 1};
    list[1] = {VXL_STEP_LIST_END, 0};
    return 1;
}

MOR_API int32_t MOR_SetCallBack(MorCallback relay) {
    callback = relay;
    return 1;
}

MOR_API int32_t MOR_OpenInstrumentPort(int32_t serialNumber) {
    openSerialNumber = serialNumber;
    return 1;
}

MOR_API int32_t MOR_ExecDeviceProgramming(const VxlStepPair*) {
    int32_t none[2] = {0, 0};
    if (MorCallback relay = callback.load()) {
        relay(openSerialNumber.load(), VXL_EVENT_START, none);
        relay(openSerialNumber.load(), VXL_EVENT_END, none);
    }
    return 1;
}

MOR_API int32_t MOR_GetProgrammingResult(VxlProgrammingResult* result) {
    *result = VxlProgrammingResult{};
    std::strcpy(result->text, "Device programmed successfully.");
    return 1;
}

MOR_API int32_t MOR_CloseInstrumentPort(void) {
    stallIfArmed(kStallPortClose);
    openSerialNumber = 0;
    return 1;
}

MOR_API int32_t MOR_EnableSTARTButton(int32_t) {
    return 1;
}

// A driver defect: the failure escapes as an exception instead of a result.
MOR_API int32_t MOR_ReadSTARTButton(int32_t* pressed) {
    if (failNextButtonRead.exchange(false)) throw std::runtime_error("driver defect");
    stallIfArmed(kStallButtonRead);
    *pressed = 0;
    return 1;
}

MOR_API int32_t MOR_CloseSession(void) {
    std::lock_guard<std::mutex> lock(mutex);
    if (stalled) sessionClosedWhileStalled = true;
    return 1;
}

MOR_API int32_t MOR_GetErrorMessage(char* text) {
    text[0] = '\0';
    return 1;
}

MOR_API void StallDriver_Arm(int32_t call) {
    std::lock_guard<std::mutex> lock(mutex);
    armedCall = call;
    released = false;
    sessionClosedWhileStalled = false;
}

MOR_API int32_t StallDriver_WaitUntilStalled(int32_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return stalled; });
}

MOR_API int32_t StallDriver_SessionClosedWhileStalled(void) {
    std::lock_guard<std::mutex> lock(mutex);
    return sessionClosedWhileStalled;
}

MOR_API void StallDriver_FailNextButtonRead(void) {
    failNextButtonRead = true;
}

MOR_API void StallDriver_Release(void) {
    std::lock_guard<std::mutex> lock(mutex);
    armedCall = 0;
    released = true;
    changed.notify_all();
}

} // extern "C"
