#include "timer.h"

#include "transport.h"

#include "platform/periodic_timer.h"

#include <chrono>
#include <new>

namespace kelvarn {

std::atomic<uint16_t> g_events{0};
std::atomic<uint16_t> g_errorEvents{0};
std::atomic<uint8_t> g_elapsedTicks{0};

namespace timer {
namespace {

TimerEvent* g_head = nullptr;
TimerEvent* g_tail = nullptr;

void unlink(TimerEvent* record) {
    (record->prev ? record->prev->next : g_head) = record->next;
    (record->next ? record->next->prev : g_tail) = record->prev;
    record->next = nullptr;
    record->prev = nullptr;
    record->started = false;
}

// Inserts before the first record of greater expiry (after all of equal expiry). The search runs
// from the tail: a new record usually expires last, and then it costs no walk at all.
void insert(TimerEvent* record) {
    TimerEvent* after = g_tail;
    while (after && after->expiry > record->expiry)
        after = after->prev;
    record->prev = after;
    record->next = after ? after->next : g_head;
    (after ? after->next : g_head) = record;
    (record->next ? record->next->prev : g_tail) = record;
    record->started = true;
}

// Built on first use and never destroyed: the library's unload function stops it, and a static
// destructor that ran before that function would leave it a destroyed object to stop.
alignas(platform::PeriodicTimer) unsigned char g_periodicStorage[sizeof(platform::PeriodicTimer)];
platform::PeriodicTimer* g_periodic = nullptr;

platform::PeriodicTimer& periodic() {
    if (!g_periodic) g_periodic = new (g_periodicStorage) platform::PeriodicTimer();
    return *g_periodic;
}

} // namespace

void reset() {
    while (g_head)
        unlink(g_head);
    g_elapsedTicks.store(0);
}

void start(TimerEvent* record, int32_t timeout, uint8_t type) {
    if (timeout == 0) return;
    if (record->started) unlink(record);
    record->type = static_cast<uint8_t>(type & ~kTimerCarryRemainder);
    record->timeout = timeout;
    if (!(type & kTimerCarryRemainder)) record->remainder = 0;
    const int64_t total = static_cast<int64_t>(timeout) + record->remainder;
    int64_t ticks;
    if (total > kUnitsPerTick) {
        ticks = total / kUnitsPerTick;
        record->remainder = static_cast<int32_t>(total % kUnitsPerTick);
    } else {
        ticks = 1;
        record->remainder = 0;
    }
    if (record->remainder != 0 && !(type & kTimerNoRoundUp)) ++ticks;
    ticks += g_elapsedTicks.load(std::memory_order_acquire);
    if (ticks > INT32_MAX) ticks = INT32_MAX;
    record->expiry = static_cast<int32_t>(ticks);
    insert(record);
}

void stop(TimerEvent* record) {
    if (record->started) unlink(record);
    if (!(record->type & kTimerNoRoundUp)) record->remainder = 0;
}

void applyTicks() {
    // Clear the bit before reading the count: a tick that arrives meanwhile sets it again.
    g_events.fetch_and(static_cast<uint16_t>(~kEventTick), std::memory_order_acq_rel);
    const uint8_t c = g_elapsedTicks.load(std::memory_order_acquire);
    if (!g_head) {
        g_elapsedTicks.fetch_sub(c, std::memory_order_acq_rel);
        return;
    }
    if (g_head->expiry > c && c < 10) return; // the count keeps growing
    g_elapsedTicks.fetch_sub(c, std::memory_order_acq_rel);
    for (TimerEvent* r = g_head; r; r = r->next)
        r->expiry = r->expiry > c ? r->expiry - c : 0;
    while (g_head && g_head->expiry == 0) {
        TimerEvent* record = g_head;
        unlink(record);
        const uint8_t type = record->type;
        dispatchExpired(record);
        if (type >= 64 && !record->started) {
            start(record, record->timeout,
                  static_cast<uint8_t>((type & ~kTimerRestart) | kTimerCarryRemainder));
        }
    }
}

void tick() {
    uint8_t v = g_elapsedTicks.load(std::memory_order_relaxed);
    // Saturate instead of wrapping: a host that stays away for 12.75 s loses no time-outs.
    while (v < 255 &&
           !g_elapsedTicks.compare_exchange_weak(v, static_cast<uint8_t>(v + 1), std::memory_order_acq_rel)) {
    }
    g_events.fetch_or(kEventTick, std::memory_order_acq_rel);
    transport::wake();
}

bool startPeriodic() {
    return periodic().start(std::chrono::milliseconds(50), [] { tick(); });
}

void stopPeriodic() {
    if (g_periodic) g_periodic->stop();
}

std::size_t listLength() {
    std::size_t n = 0;
    for (TimerEvent* r = g_head; r; r = r->next)
        ++n;
    return n;
}

} // namespace timer
} // namespace kelvarn
