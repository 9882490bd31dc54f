#pragma once
// The Offsets page: direction, the two offsets, and the commands that let the sensor compute its
// factory offset from where magnet 1 stands.
#include <array>
#include <cstdint>
#include <string>

#include "tarvex/pages/choice_list.h"
#include "tarvex/pages/field_rules.h"

namespace tarvex {

enum OffsetsField { kDirectionField, kFactoryOffsetField, kReverseOffsetField };

const ChoiceList& directionChoices(); // "Forward" 0, "Reverse" 1

// Written to 0x210B at once, without the write-enable code.
constexpr std::uint16_t kOffsetCommandObject = 0x210B;
struct OffsetCommand {
    const char* caption;
    std::uint32_t value;
};
const std::array<OffsetCommand, 3>& offsetCommands();

struct OffsetsFields {
    int direction = -1;
    std::string factoryOffset; // microns, may be negative
    std::string reverseOffset;
};
struct OffsetsValues {
    std::uint32_t direction = 0;     // 0x2001
    std::uint32_t factoryOffset = 0; // 0x2106
    std::uint32_t reverseOffset = 0; // 0x2105
};
Checked<OffsetsValues> checkOffsets(const OffsetsFields& fields);

} // namespace tarvex
