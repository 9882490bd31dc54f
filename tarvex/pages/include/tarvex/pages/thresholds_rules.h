#pragma once
// The Thresholds page: error thresholds the sensor applies to itself, and the flags that switch
// its threshold checks off.
#include <array>
#include <cstdint>
#include <string>

#include "tarvex/pages/field_rules.h"

namespace tarvex {

// The threshold fields, in the order the page shows them.
struct ThresholdObject {
    std::uint16_t index;
    const char* label;
    const char* unit;
};
constexpr std::size_t kThresholdCount = 7;
const std::array<ThresholdObject, kThresholdCount>& thresholdObjects();

// Bits of 0x2139, one check box each.
struct ThresholdFlag {
    std::uint32_t mask;
    const char* label;
};
constexpr std::size_t kThresholdFlagCount = 6;
const std::array<ThresholdFlag, kThresholdFlagCount>& thresholdFlags();

std::array<bool, kThresholdFlagCount> flagsChecked(std::uint32_t value);
std::uint32_t flagsValue(const std::array<bool, kThresholdFlagCount>& checked);

// Every field filled, each a whole number from 0 to 1000000 (field = position in thresholdObjects()).
Checked<std::array<std::uint32_t, kThresholdCount>>
checkThresholds(const std::array<std::string, kThresholdCount>& texts);

} // namespace tarvex
