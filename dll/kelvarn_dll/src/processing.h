#pragma once
// The processing round, and the waits built on it.
#include <cstdint>

namespace kelvarn {
namespace processing {

void round();                // one processing round (checkForNewAnswer)
void waitNode(uint8_t node); // rounds until the node's busy flag is 0, blocking between rounds
int32_t waitSequenceNumber(int32_t sequenceNumber);

// Blocking variants: marks the entry blocking, waits, stores the outcome. Returns 0, 8 or 10.
int32_t blockOn(uint8_t node, int32_t* result, void* buffer, int32_t* length);

bool initialised();
void setInitialised(bool value);
// True when frames go to a test hook instead of a socket (fuzzing, unit tests).
bool hasTestTransport();
void setTestTransport(bool value);

} // namespace processing
} // namespace kelvarn
