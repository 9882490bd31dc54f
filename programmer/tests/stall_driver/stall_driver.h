#pragma once
// Controls of the stalling test driver, looked up by the tests in the loaded driver.
#include <stdint.h>

#include "programmer/family_driver.h"

extern "C" {
// From now on, the next instrument-port close blocks until StallDriver_Release().
MOR_API void StallDriver_ArmPortClose(void);
// 1 once a port close is blocked, 0 after `milliseconds` without one.
MOR_API int32_t StallDriver_WaitUntilStalled(int32_t milliseconds);
// 1 when the session was closed while a port close was still blocked.
MOR_API int32_t StallDriver_SessionClosedWhileStalled(void);
MOR_API void StallDriver_Release(void);
// The next START-button read throws, as a defective driver might.
MOR_API void StallDriver_FailNextButtonRead(void);
}

using StallDriverArmFn = void (*)();
using StallDriverWaitFn = int32_t (*)(int32_t);
using StallDriverQueryFn = int32_t (*)();
using StallDriverReleaseFn = void (*)();
