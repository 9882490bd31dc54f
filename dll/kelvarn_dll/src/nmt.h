#pragma once
// NMT commands (forms 0 and 1) and the local node's NMT state.
#include "timer.h"

#include <cstdint>

namespace kelvarn {
namespace nmt {

constexpr uint8_t kInitialising = 0x19;
constexpr uint8_t kResetApplication = 0x29;
constexpr uint8_t kResetCommunication = 0x39;
constexpr uint8_t kResetConfiguration = 0x79;
constexpr uint8_t kNotActive = 0x1C;
constexpr uint8_t kBasicEthernet = 0x1E;
constexpr uint8_t kPreOperational1 = 0x1D;
constexpr uint8_t kPreOperational2 = 0x5D;
constexpr uint8_t kReadyToOperate = 0x6D;
constexpr uint8_t kOperational = 0xFD;
constexpr uint8_t kStopped = 0x4D;

extern TimerEvent g_localTimer; // type 1

void reset(); // local node brought up: state operational
uint8_t state();
void enterState(uint8_t state);

bool sdoSendAllowed();    // the local state gate
bool sdoCommandAllowed(); // additionally bits 2 and 3 of the state
bool sdoReceiveAllowed();
bool closeAllowed();

// A remote write of 0x1F9E: queues the local reset. False for a command without a local reset.
bool postLocalReset(uint8_t command);
void processEvents(); // processing round step 1
void localTimerExpired();

int32_t sendCommand(int32_t* sequenceNumber, uint8_t node, int32_t form, uint8_t command);
int32_t sendCommandBlock(uint8_t node, int32_t form, uint8_t command, int32_t* result);

} // namespace nmt
} // namespace kelvarn
