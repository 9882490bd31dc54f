#pragma once
// The 1 ms poll tick: runs the library's processing rounds, paces the poll reads and the link
// check, and counts every time-out of the window. It runs on the periodic timer's thread and
// reaches the window only through posted messages and the shared connection state.
#include <functional>

#include "tarvex/connection_state.h"
#include "tarvex/node_service.h"

namespace tarvex {

// How long the library keeps the sensor's connection open after an answer of the running cycle:
// a little longer than the time to the cycle's next read, so that a read costs one request and
// one answer instead of a connection of its own.
int cycleCloseTimeoutMs(const ConnectionState& state);

// Sends the read of the cycle's current step to the addressed sensor, its connection kept open
// for `closeTimeoutMs` after the answer (0: closed at once). Any thread; returns the library's
// start result, or 0 when the step reads nothing.
std::int32_t sendCycleRead(ConnectionState& state, NodeServiceApi& service, int closeTimeoutMs);

class PollTick {
  public:
    using Post = std::function<void(int message, long wParam)>;
    // Sends the read of the cycle's current step (sendCycleRead unless a test looks on).
    using SendRead = std::function<void(int closeTimeoutMs)>;

    PollTick(ConnectionState& state, NodeServiceApi& service, Post post, SendRead sendRead = nullptr);

    // One tick.
    void run();

  private:
    void runListPass();
    void runProcessData();
    void runIdle();

    ConnectionState& state_;
    NodeServiceApi& service_;
    Post post_;
    SendRead sendRead_;
};

} // namespace tarvex
