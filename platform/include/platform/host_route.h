#pragma once
// Pointing a network's host route at one adapter, with the system's route tool
// ("ip route" on Linux), started without a shell.
#include <string>

namespace platform {

struct RouteCommandOutcome {
    bool started = true;
    int error = 0; // system error number when the command could not be started
};

// Removes the route of `network` (CIDR text, "192.168.100.0/24"). The command is waited for a
// short while so that a following add cannot be undone by it; its exit code is not examined.
RouteCommandOutcome deleteHostRoute(const std::string& network);

// Routes `network` out of `interfaceName` with `sourceAddress` as the local address. Not
// waited for; its exit code is not examined.
RouteCommandOutcome addHostRoute(const std::string& network, const std::string& interfaceName,
                                 const std::string& sourceAddress);

} // namespace platform
