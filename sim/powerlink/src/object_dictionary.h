#pragma once
// The node's object dictionary: entries by index and sub-index with their access rules. The rules
// that need the node's state (write lock, store, reset, live values) live in SensorNode.
#include "sim/powerlink_sensor.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace sim::powerlink {

// Values that are computed when read rather than stored.
enum class LiveValue { None, Position, Velocity, Temperature };

struct ObjectEntry {
    Access access = Access::ReadOnly;
    std::vector<std::uint8_t> value;
    bool fixedLength = true; // writes must have exactly value.size() bytes; else up to maxLength
    std::size_t maxLength = 0;
    bool factoryLocked = false; // writes need the write-enable code first
    bool persistent = false;    // kept by an EEPROM store, reloaded by a node reset
    bool isSigned = false;
    std::optional<std::int64_t> minimum; // range of a 32-bit integer value
    std::optional<std::int64_t> maximum;
    LiveValue live = LiveValue::None;
};

class ObjectDictionary {
  public:
    void define(std::uint16_t index, std::uint8_t subindex, ObjectEntry entry);
    ObjectEntry* find(std::uint16_t index, std::uint8_t subindex);
    const ObjectEntry* find(std::uint16_t index, std::uint8_t subindex) const;
    bool hasIndex(std::uint16_t index) const;

    // Why a read or write of this address is refused, before any value is looked at (0: allowed).
    std::uint32_t readRefusal(std::uint16_t index, std::uint8_t subindex) const;
    std::uint32_t writeRefusal(std::uint16_t index, std::uint8_t subindex, std::size_t length) const;
    // Range check of a value for a 4-byte integer entry with limits (0: in range).
    static std::uint32_t rangeRefusal(const ObjectEntry& entry, const std::vector<std::uint8_t>& value);

    // The persistent values, as an EEPROM image, and back.
    std::map<std::uint32_t, std::vector<std::uint8_t>> persistentValues() const;
    void loadPersistentValues(const std::map<std::uint32_t, std::vector<std::uint8_t>>& image,
                              std::uint16_t fromIndex, std::uint16_t toIndex);

    static std::uint32_t key(std::uint16_t index, std::uint8_t subindex) {
        return (static_cast<std::uint32_t>(index) << 8) | subindex;
    }

  private:
    std::map<std::uint32_t, ObjectEntry> entries_;
};

} // namespace sim::powerlink
