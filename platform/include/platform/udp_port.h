#pragma once
// Whether a UDP port can be had on an address, and which programs hold it when it cannot.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct UdpPortCheck {
    bool inUse = false; // another socket holds the port
    int error = 0;      // system error number of any other failure (0: none)
};

// Binds a UDP socket to `address` (empty: any address) and `port`, and releases it at once.
UdpPortCheck checkUdpPort(const std::string& address, std::uint16_t port);

// The programs holding UDP sockets on `port`, each as "name (process 1234)"; programs that this
// one may not inspect are left out.
std::vector<std::string> udpPortHolders(std::uint16_t port);

} // namespace platform
