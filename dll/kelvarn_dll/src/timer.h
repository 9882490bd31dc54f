#pragma once
// The 50 ms tick, the elapsed-tick counter, the event flags and the timer list.
#include <atomic>
#include <cstdint>

namespace kelvarn {

// Timer record types (low five bits of the type byte) and flags.
constexpr uint8_t kTimerLocalNmt = 1;
constexpr uint8_t kTimerCommand = 18;
constexpr uint8_t kTimerSequence = 19;
constexpr uint8_t kTimerCloseDelay = 20;
constexpr uint8_t kTimerCarryRemainder = 0x20;
constexpr uint8_t kTimerRestart = 0x40;
constexpr uint8_t kTimerNoRoundUp = 0x80;

constexpr int32_t kUnitsPerTick = 500; // 100 us units in one 50 ms tick

// Embedded at the start of every record that can time out. `owner` tells the dispatcher which
// record of its kind this is (node number, connection index or context index).
struct TimerEvent {
    TimerEvent* next;
    TimerEvent* prev; // the list is kept doubly linked, so that stopping a record costs no walk
    int32_t timeout;
    int32_t expiry;
    int32_t remainder;
    uint8_t type;
    bool started;
    int16_t owner;
};

// Event word bits.
constexpr uint16_t kEventTick = 0x0001;
constexpr uint16_t kEventSegments = 0x0002;
constexpr uint16_t kEventLinkState = 0x0010;
constexpr uint16_t kEventNmtCommand = 0x0100;
constexpr uint16_t kEventNmtState = 0x0200;
constexpr uint16_t kEventNmtTimer = 0x0400;
constexpr uint16_t kEventsClearedEachRound = 0x0008 | 0x0040 | 0x1000 | 0x8000;
constexpr uint16_t kEventsNmt = kEventNmtCommand | kEventNmtState | kEventNmtTimer;

extern std::atomic<uint16_t> g_events;
extern std::atomic<uint16_t> g_errorEvents; // second word: local error-signalling requests
extern std::atomic<uint8_t> g_elapsedTicks;

namespace timer {

void reset(); // empty list, count 0
void start(TimerEvent* record, int32_t timeout, uint8_t type);
void stop(TimerEvent* record);
inline bool isStarted(const TimerEvent* record) {
    return record->started;
}
void applyTicks();    // event bit 0 handling of the processing round
void tick();          // what the periodic thread does every 50 ms
bool startPeriodic(); // starts the 50 ms thread (kelvarnInit)
void stopPeriodic();
std::size_t listLength();

// Called by applyTicks for each record that expires; defined by the processing loop.
void dispatchExpired(TimerEvent* record);

} // namespace timer
} // namespace kelvarn
