#pragma once
// The fields that the poll tick, the library's confirmations and the window thread share.
// Every one is atomic: the tick and the confirmations run beside the window thread.
#include <atomic>
#include <cstdint>

#include "tarvex/read_cycle.h"

namespace tarvex {

struct ConnectionState {
    // Connection and search
    std::atomic<int> currentTab{-1};
    std::atomic<bool> searching{false};
    std::atomic<bool> nodeFound{false};
    std::atomic<bool> foundShown{false};
    std::atomic<int> probeId{0};
    std::atomic<bool> linkCheckEnabled{true};
    std::atomic<int> linkIdleCounter{0};
    std::atomic<bool> reinitialisationPause{false};
    std::atomic<int> requestCounter{0};
    std::atomic<bool> answerReceived{false};
    std::atomic<int> retryCount{0};
    std::atomic<bool> initPending{false};
    std::atomic<bool> noUsableAdapter{false};
    std::atomic<std::uint32_t> tickCounter{0};
    std::atomic<int> periodCounter{0};
    std::atomic<bool> shiftHeld{false};
    std::atomic<bool> idleMarkShown{false};

    // Cycle modes and their periods (milliseconds = ticks)
    std::atomic<bool> processData{false};
    std::atomic<bool> listPass{false};
    std::atomic<bool> autoUpdate{false};
    std::atomic<int> updateTime{100};
    std::atomic<int> nodeSearchTimeout{200};
    ReadCycle cycle;             // the step of the process-data or parameter-list read cycle
    std::atomic<int> magnets{1}; // magnets read by process data: 1 or 4
    // The library keeps the sensor's connection open between the cycle's reads; the tick
    // restores the close time-out once no cycle runs.
    std::atomic<bool> cycleConnectionKept{false};
    // Poll values posted to the window and not yet handled there. Process data reads on only
    // while the window keeps up, so a window held up (by a long repaint, say) delays the values
    // a little instead of piling them up.
    std::atomic<int> pollValuesQueued{0};

    // Long requests
    std::atomic<bool> addressChangePending{false};
    std::atomic<bool> storePending{false};
    std::atomic<bool> storeReminderBlinking{false};

    // The sensor addressed by every request
    std::atomic<std::uint8_t> nodeAddress{0};

    static constexpr int kListReadPeriod = 100;
    static constexpr int kLinkCheckPeriod = 1000;
    static constexpr int kLinkErrorTicks = 3000;
    static constexpr int kFirstContactTicks = 1000;
    static constexpr int kReinitialisationTicks = 3000;
    static constexpr int kStoreTimeoutMs = 10000;
    static constexpr int kProcessDataFallbackTicks = 100;
    static constexpr int kStoreReminderTicks = 501;
    // A cycle's connection stays open this much longer than the time between its reads: two of
    // the library's 50 ms timer ticks, by which its close delay may run short or long.
    static constexpr int kCycleCloseMarginMs = 100;
    static constexpr int kMaxPollValuesQueued = 64; // 64 ms of values at an update time of 1 ms
};

} // namespace tarvex
