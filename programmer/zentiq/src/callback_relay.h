#pragma once
#include <cstdint>

namespace zentiq {

// Registered with Morvane: translates a driver event of an instrument into the application's
// callback for its logical ID. Runs on whichever thread the family driver calls it from.
void relayDriverEvent(int32_t instrumentSerialNumber, int32_t event, int32_t* data);

} // namespace zentiq
