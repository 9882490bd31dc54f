#pragma once
// Controls of the stalling test driver, looked up by the tests in the loaded driver.
#include <stdint.h>

#include "programmer/family_driver.h"

// The driver calls that can be made to hang.
enum StallDriverCall : int32_t { kStallPortClose = 1, kStallButtonRead = 2 };

extern "C" {
// The next call of that kind (one call only) blocks until StallDriver_Release().
MOR_API void StallDriver_Arm(int32_t call);
// 1 once the armed call is blocked, 0 after `milliseconds` without it.
MOR_API int32_t StallDriver_WaitUntilStalled(int32_t milliseconds);
// 1 when the session was closed while the armed call was still blocked.
MOR_API int32_t StallDriver_SessionClosedWhileStalled(void);
MOR_API void StallDriver_Release(void);
// The next START-button read throws, as a defective driver might.
MOR_API void StallDriver_FailNextButtonRead(void);
}

using StallDriverArmFn = void (*)(int32_t);
using StallDriverFailFn = void (*)();
using StallDriverWaitFn = int32_t (*)(int32_t);
using StallDriverQueryFn = int32_t (*)();
using StallDriverReleaseFn = void (*)();
