#pragma once
// The wired adapters offered for the sensor network, bounded to ten.
#include <string>
#include <vector>

#include "platform/network_adapters.h"

namespace tarvex {

struct AdapterEntry {
    std::string name;        // interface the host route goes through
    std::string address;     // first IPv4 address, "0.0.0.0" when none
    std::string description; // shown and remembered in the profile
    std::string text() const { return description + " (" + address + ")"; }
    bool hasAddress() const { return address != "0.0.0.0"; }
};

class AdapterTable {
  public:
    static constexpr std::size_t kMaxAdapters = 10;

    // Keeps the adapters in the system's order, without wireless ones (flagged by the system
    // or named so in any letter case), at most kMaxAdapters.
    void fill(const std::vector<platform::NetworkAdapter>& adapters);

    const std::vector<AdapterEntry>& entries() const { return entries_; }
    // Position of the adapter whose description equals `description` ignoring case, or -1.
    int find(const std::string& description) const;

  private:
    std::vector<AdapterEntry> entries_;
};

// Texts of the adapter hint.
extern const char* const kHintSelectAdapter;
extern const char* const kHintInvalidAddress;
extern const char* const kHintNoAdapters;

} // namespace tarvex
