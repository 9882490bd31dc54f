/*
 * Keeps the wired network adapters offered in the window's list, together with the hint texts
 * shown beside that list. fill rebuilds the table from the platform's adapter list, keeping each
 * adapter's name, IPv4 address and description. find maps a description back to its row. Rows keep
 * the order of the platform's list.
 */
#include "tarvex/adapter_table.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace tarvex {

const char* const kHintSelectAdapter = "Please select an available Ethernet Adapter";
// What stops a Linux adapter from having an address, and how to give it the sensor network's.
const char* const kHintInvalidAddress =
    "Ethernet Adapter has an invalid IP address of 0.0.0.0\n\n"
    "Common Causes:\n\n"
    "- The sensor may not be powered.\n"
    "- The Ethernet cable is disconnected (the adapter has no link).\n"
    "- The adapter is down, or it waits for an address from a DHCP server.\n\n"
    "Possible Solutions:\n\n"
    "- Apply power.\n"
    "- Connect the Ethernet cable.\n"
    "- Bring the adapter up:  ip link set <adapter> up\n"
    "- Give the adapter the static IPv4 address 192.168.100.254 with netmask 255.255.255.0:\n"
    "     ip addr add 192.168.100.254/24 dev <adapter>\n"
    "   or, in the desktop's network settings, IPv4 method \"Manual\" with that address.\n"
    "   (<adapter> is the name shown in the list, for example eth0 or enp3s0.)\n\n"
    "Status: Waiting for valid address...";
const char* const kHintNoAdapters =
    "No Ethernet Adapters are enabled on your system.\nPlease enable an adapter.";

// The table is cleared first, so a refill replaces the rows rather than adding to them.
void AdapterTable::fill(const std::vector<platform::NetworkAdapter>& adapters) {
    entries_.clear();
    for (const auto& adapter : adapters) {
        // The description is lowered in a copy, so "Wireless" or "WIRELESS" is matched, while the
        // row keeps the original text.
        std::string lower = adapter.description;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // An adapter is skipped when the platform flags it as wireless or its description names it
        // so.
        if (adapter.wireless || lower.find("wireless") != std::string::npos) continue;
        // The limit is checked after the wireless filter, so only kept adapters count toward it;
        // once it is reached, every later adapter is dropped.
        if (entries_.size() == kMaxAdapters) break;
        entries_.push_back({adapter.name, adapter.ipv4Address, adapter.description});
    }
}

// Compares descriptions ignoring case; the first matching row wins when descriptions repeat, and
// -1 means no row matches, which includes an empty table.
int AdapterTable::find(const std::string& description) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (strcasecmp(entries_[i].description.c_str(), description.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

} // namespace tarvex
