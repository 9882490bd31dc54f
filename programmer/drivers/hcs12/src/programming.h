#pragma once
// Programming and reading a device through the calling thread's instrument.
#include <cstdint>

#include "programmer/vexel_records.h"

namespace hcs12 {

// The default step list of the family: every step id in the order the steps run.
void defaultSteps(VxlStepPair (&list)[VXL_STEP_LIST_CAPACITY]);

bool startProgramming(int32_t mode);
bool endProgramming();
// Runs the enabled steps in list order; a step that fails ends the run with a failure result.
// False only when the run cannot start or the instrument link is lost.
bool execDeviceProgramming(const VxlStepPair* steps);
// Reads the device's flash into the programming buffer.
bool readDeviceMemory();
bool programmingResult(VxlProgrammingResult* result);

} // namespace hcs12
