#pragma once
// The application's step codes and their fixed relation to the family driver's step ids.
#include <cstdint>

namespace zentiq {

constexpr int32_t kStepNotSupported = 12;

// The step code of a driver step id; false when the id is not one the table knows.
bool stepCodeForStepId(int32_t stepId, int32_t& code);

// As above, but an unknown id counts as "not supported".
int32_t stepCodeOrNotSupported(int32_t stepId);

// Status code reported for a failed programming result (result codes 1-7); 0 for any other.
int32_t statusCodeForResultCode(int32_t resultCode);

} // namespace zentiq
