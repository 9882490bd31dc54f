#include "tarvex/adapter_table.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace tarvex {

const char* const kHintSelectAdapter = "Please select an available Ethernet Adapter";
const char* const kHintInvalidAddress =
    "Ethernet Adapter has an invalid IP addres of 0.0.0.0\n\nCommon Causes:\n\n- The sensor may not be "
    "powered\n- The ethernet cable is disconnected.\n- Ethernet Adapter is configured for Dynamic "
    "Addressing.\n\nPossible Solutions:\n\n- Apply power\n- Connect Ethernet cable\n- on Windows7 and above "
    "on this ethernet adapter, disable \n   internet protocol Version 6 (you may need to restart "
    "computer)\n- "
    "Configure this Ethernet adapter internet protocol version 4 (IPv4)\n   for static addressing by setting "
    "it's IP Address to 192.168.100.254\n   and Subnet Mask to 255.255.255.0\n\nStatus: Waiting for valid "
    "address...";
const char* const kHintNoAdapters =
    "No Ethernet Adapters are enabled on your system.\nPlease enable an adapter.";

void AdapterTable::fill(const std::vector<platform::NetworkAdapter>& adapters) {
    entries_.clear();
    for (const auto& adapter : adapters) {
        std::string lower = adapter.description;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (adapter.wireless || lower.find("wireless") != std::string::npos) continue;
        if (entries_.size() == kMaxAdapters) break;
        entries_.push_back({adapter.name, adapter.ipv4Address, adapter.description});
    }
}

int AdapterTable::find(const std::string& description) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (strcasecmp(entries_[i].description.c_str(), description.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

} // namespace tarvex
