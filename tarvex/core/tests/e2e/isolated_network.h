#pragma once
// Every end-to-end test runs in a network namespace of its own: the test re-runs its own
// executable, filtered to itself, under `unshare -n`; that child builds a veth pair holding
// 192.168.100.254 (the program's side) and the simulated nodes' addresses, so nothing is ever
// sent to a real 192.168.100.x network.
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarvex_test {

inline constexpr const char* kHostAdapter = "tvx0";
inline constexpr const char* kNodeAdapter = "tvx1";

enum class Isolation { RunHere, Done, NotPermitted };

// In the parent: runs the current test in a fresh namespace and reports its outcome (Done).
// In the child: builds the network with the given node IDs and says RunHere.
Isolation isolate(const std::vector<int>& nodeIds);

// First statement of every end-to-end test.
#define TARVEX_RUN_IN_OWN_NETWORK(...)                                                                       \
    switch (::tarvex_test::isolate({__VA_ARGS__})) {                                                         \
    case ::tarvex_test::Isolation::NotPermitted:                                                             \
        GTEST_SKIP() << "this test needs a network namespace of its own, and `unshare -n` is not permitted " \
                        "here (run the suite as root)";                                                      \
    case ::tarvex_test::Isolation::Done:                                                                     \
        return;                                                                                              \
    case ::tarvex_test::Isolation::RunHere:                                                                  \
        break;                                                                                               \
    }

// Adds 192.168.100.<id> to the nodes' side of the pair (for a node that will move there).
bool addNodeAddress(int id);

} // namespace tarvex_test
