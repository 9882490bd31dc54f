#pragma once
// The machine's network adapters with their first IPv4 address.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct NetworkAdapter {
    std::string name;        // the system's interface name ("eth0")
    std::string description; // text shown to the user; the interface name on Linux
    std::string ipv4Address; // first IPv4 address as dotted text, "0.0.0.0" when it has none
    bool wireless = false;
    std::array<std::uint8_t, 6> hardwareAddress{}; // MAC address, zeros when it has none
};

// The adapters in the order the system lists them. Loopback interfaces are left out; wireless
// ones are listed with `wireless` set so that callers decide.
std::vector<NetworkAdapter> listNetworkAdapters();

} // namespace platform
