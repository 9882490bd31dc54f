/*
 * Translates the driver's step ids to the application's step codes through a fixed table, and
 * programming result codes to status codes through a switch. stepCodeOrNotSupported depends on
 * stepCodeForStepId writing its output only on success.
 */
#include "step_codes.h"

#include <iterator>

namespace zentiq {
namespace {

// Indexed by the driver's step id.
constexpr int32_t kStepCodeOfStepId[] = {0, 10, 1, 2, 3, 4, 11, 5, 6, 7, 12, 12, 12, 12, 12, 9, 8, 13, 12};

} // namespace

bool stepCodeForStepId(int32_t stepId, int32_t& code) {
    if (stepId < 0 || stepId >= static_cast<int32_t>(std::size(kStepCodeOfStepId))) return false;
    code = kStepCodeOfStepId[stepId];
    return true;
}

int32_t stepCodeOrNotSupported(int32_t stepId) {
    int32_t code = kStepNotSupported;
    // The return value can be ignored because a failed lookup leaves code as kStepNotSupported.
    stepCodeForStepId(stepId, code);
    return code;
}

int32_t statusCodeForResultCode(int32_t resultCode) {
    switch (resultCode) {
    case 1:
        return 4;
    case 2:
        return 5;
    case 3:
        return 6;
    case 4:
        return 7;
    case 5:
        return 8;
    case 6:
        return 10;
    case 7:
        return 9;
    default:
        return 0;
    }
}

} // namespace zentiq
