#pragma once
// Internal hooks for the unit tests and the fuzz target. Not exported from libkelvarn_dll.so:
// these are built only into the static core library that tests and the fuzzer link.
#include <cstddef>
#include <cstdint>

namespace kelvarn {
namespace internal {

using SendHook = void (*)(uint32_t address, const uint8_t* bytes, std::size_t length, void* context);

// Puts every table back to the state after kelvarnInit, without a socket: frames go to `hook`.
void resetForTest(SendHook hook, void* context);
// Hands a datagram to the receive path as if it came from `senderAddress` (0xAABBCCDD).
void injectDatagram(uint32_t senderAddress, const uint8_t* bytes, std::size_t length);
// Queues a datagram for the receive step of the next processing rounds (test transport only).
void queueDatagram(uint32_t senderAddress, const uint8_t* bytes, std::size_t length);
std::size_t queuedDatagrams();
// As if the 50 ms thread had fired `count` times.
void addTicks(int count);
void runRound();

struct Snapshot {
    uint8_t busy;
    uint8_t connectionOpen;
    uint8_t sequenceState; // 1..4
    uint8_t ownSequence;
    uint8_t receivedSequence;
    uint8_t server;
    uint8_t commandState; // 16, 0x41, 0x42, 0x81, 0x82
    uint8_t transactionId;
    uint8_t historyHead;
    uint8_t historyTail;
    uint8_t localNmtState;
    int timersStarted;
};
Snapshot snapshot(uint8_t node);

// Called with the type byte and owner of every timer record that expires (nullptr: none).
using TimerObserver = void (*)(uint8_t type, int16_t owner);
void setTimerObserver(TimerObserver observer);

uint32_t readLocal(uint16_t index, uint8_t subindex, uint8_t* out, std::size_t capacity, std::size_t* length);
int localEntryCount();

} // namespace internal
} // namespace kelvarn
