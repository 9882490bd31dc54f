/*
 * Builds one NetworkAdapter per non-loopback interface from the getifaddrs list. That list holds
 * one entry per address, so entries of one interface are merged by name. The first IPv4 entry
 * fills the address and the link-layer entry fills the MAC. Wireless status comes from the
 * interface's sysfs folder.
 */
#include "platform/network_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <algorithm>

namespace platform {
namespace {

bool pathExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The kernel marks radio interfaces with these entries in their sysfs folder.
bool isWireless(const std::string& name) {
    const std::string base = "/sys/class/net/" + name;
    return pathExists(base + "/wireless") || pathExists(base + "/phy80211");
}

} // namespace

std::vector<NetworkAdapter> listNetworkAdapters() {
    std::vector<NetworkAdapter> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return adapters;
    auto find = [&adapters](const std::string& name) {
        return std::find_if(adapters.begin(), adapters.end(),
                            [&name](const NetworkAdapter& a) { return a.name == name; });
    };
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        const std::string name = entry->ifa_name;
        auto it = find(name);
        if (it == adapters.end()) {
            NetworkAdapter adapter;
            adapter.name = name;
            adapter.description = name;
            adapter.ipv4Address = "0.0.0.0";
            adapter.wireless = isWireless(name);
            adapters.push_back(adapter);
            // push_back may reallocate, so the iterator is taken afresh from the end instead of
            // being kept from before.
            it = adapters.end() - 1;
        }
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && it->ipv4Address == "0.0.0.0") {
            char text[INET_ADDRSTRLEN] = {};
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) it->ipv4Address = text;
        }
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            // Only a six-byte hardware address fits the array; any other length leaves the MAC at
            // zeros.
            if (link->sll_halen == it->hardwareAddress.size())
                std::copy(link->sll_addr, link->sll_addr + link->sll_halen, it->hardwareAddress.begin());
        }
    }
    // Freed only after every name and address has been copied into strings.
    freeifaddrs(list);
    return adapters;
}

} // namespace platform
