#pragma once
// The 1 ms poll tick: runs the library's processing rounds, paces the poll reads and the link
// check, and counts every time-out of the window. It runs on the periodic timer's thread and
// reaches the window only through posted messages and the shared connection state.
#include <functional>

#include "tarvex/connection_state.h"
#include "tarvex/node_service.h"

namespace tarvex {

class PollTick {
  public:
    using Post = std::function<void(int message, long wParam)>;

    PollTick(ConnectionState& state, NodeServiceApi& service, Post post)
        : state_(state), service_(service), post_(std::move(post)) {}

    // One tick.
    void run();

  private:
    void runIdle();

    ConnectionState& state_;
    NodeServiceApi& service_;
    Post post_;
};

} // namespace tarvex
