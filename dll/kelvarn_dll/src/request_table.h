#pragma once
// The per-node request table, sequence numbers, callbacks and completions.
#include "timer.h"

#include "kelvarn_dll.h"

#include <cstdint>

namespace kelvarn {

constexpr int kNodeCount = 255;                     // entries 0..254, indexed by node number
constexpr int32_t kDefaultSdoTimeout = 5000;        // 500 ms in 100 us units
constexpr int32_t kDefaultCloseDelay = 10000;       // 1 s
constexpr int32_t kCloseRetryDelay = kUnitsPerTick; // a refused close is tried again on the next tick
constexpr int32_t kDataAreaSize = 256;
constexpr uint8_t kCommandRead = 1;
constexpr uint8_t kCommandWrite = 2;

struct NodeRequestEntry {
    TimerEvent closeTimer; // type 20, connection close delay
    uint8_t connectionOpen;
    uint8_t node;
    uint8_t busy;
    uint8_t data[kDataAreaSize];
    uint8_t fixedSize;
    int32_t sizeCode;
    int32_t datatype;
    int32_t sequenceNumber;
    int32_t timeout;
    uint16_t index;
    uint8_t subindex;
    int32_t size;
    uint8_t command;
    uint32_t nmtMark;
    uint32_t blockingMark;
    int32_t result;
    int32_t receivedLength;
};

extern NodeRequestEntry g_requests[kNodeCount];

namespace requests {

void reset();                        // start-up state of every entry
bool validRequestNode(uint8_t node); // 1..240 and 254
void setCloseDelay(int32_t units);
int32_t closeDelay();

// Registration of the three confirmation callbacks.
bool registerCallback(int32_t type, KelvarnConFunc function);
void clearCallbacks();

// Accepts a read or write. Returns an interface code.
int32_t startRead(int32_t* sequenceNumber, uint8_t node, uint16_t index, uint8_t subindex, int32_t datatype);
int32_t startWrite(int32_t* sequenceNumber, uint8_t node, uint16_t index, uint8_t subindex, int32_t datatype,
                   const void* value);

// Completions (called by the command and sequence layers).
void confirm(uint8_t node, int32_t result);                             // write / abort / NMT
void confirmRead(uint8_t node, int32_t result, int32_t receivedLength); // read
void commandTimedOut(uint8_t node);                                     // -1 by the command's kind
void connectionFailed(uint8_t node, bool wasConnected);                 // sequence failure
void endWithoutConfirmation(uint8_t node);                              // close by peer, send refused
void sendPending(uint8_t node);                                         // connection now connected

void closeDelayExpired(uint8_t node);
// Closes the idle connection (waiting out its close delay) that would close first, so that a new
// connection can take its slot. False when there is none, or its close was refused.
bool releaseIdleConnection();
void shutdown();

int32_t drawnSequenceNumbers(); // the counter (tests)
void resetSequenceCounter();

} // namespace requests
} // namespace kelvarn
