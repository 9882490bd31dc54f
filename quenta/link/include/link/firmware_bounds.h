#pragma once
// Which sensor family (SsiType) a firmware revision belongs to, by the revision ranges kept
// in the registry key "...\Quenta\Firmware Rev Bounds" ("Type%dLow", "Type%dHigh", i = 0..2).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quenta {

struct FirmwareRevisionBounds {
    std::array<uint8_t, 3> low{};
    std::array<uint8_t, 3> high{};
};

// Reads the bounds from the registry store (the configured one when `storeFile` is empty).
// A missing key or value gives 0; so does a value that is not a number from 0 to 255, since
// the store is a file a user can edit.
FirmwareRevisionBounds loadFirmwareRevisionBounds(const std::optional<std::string>& storeFile);

// The first i with low <= revision <= high, else 3 (not recognised).
int ssiTypeOfRevision(uint8_t revision, const FirmwareRevisionBounds& bounds);

} // namespace quenta
