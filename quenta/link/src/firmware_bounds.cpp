/*
 * Loads three firmware-revision ranges from the registry store and maps a revision to the first
 * range that holds it. If the bounds key cannot be opened, all six bounds stay 0.
 */
#include "link/firmware_bounds.h"

#include "outside/registry_config.h"

namespace quenta {
namespace {

const char* const kBoundsKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Firmware Rev Bounds";

// An out-of-range store value becomes 0 instead of being wrapped by the uint8_t cast; for example,
// 300 gives 0, not 44.
uint8_t boundByte(int stored) {
    return stored >= 0 && stored <= 0xFF ? uint8_t(stored) : 0;
}

} // namespace

FirmwareRevisionBounds loadFirmwareRevisionBounds(const std::optional<std::string>& storeFile) {
    FirmwareRevisionBounds bounds;
    outside::RegistryConfig registry =
        storeFile ? outside::RegistryConfig(*storeFile) : outside::RegistryConfig();
    if (registry.setStorage(kBoundsKey, 0) != 1) return bounds;
    for (int i = 0; i < 3; ++i) {
        bounds.low[i] = boundByte(registry.getValue("Type" + std::to_string(i) + "Low", 0));
        bounds.high[i] = boundByte(registry.getValue("Type" + std::to_string(i) + "High", 0));
    }
    return bounds;
}

int ssiTypeOfRevision(uint8_t revision, const FirmwareRevisionBounds& bounds) {
    for (int i = 0; i < 3; ++i) {
        // Ranges are tried in order, so a revision inside two overlapping ranges gets the lower
        // type.
        if (bounds.low[i] <= revision && revision <= bounds.high[i]) return i;
    }
    return 3;
}

} // namespace quenta
