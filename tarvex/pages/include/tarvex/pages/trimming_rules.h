#pragma once
// The Trimming page's lists, voltage conversions and checks.
#include <cstdint>
#include <string>

#include "tarvex/pages/choice_list.h"
#include "tarvex/pages/field_rules.h"

namespace tarvex {

enum TrimmingField { kTrimModeField, kUpperLimitField, kStartValueField, kIntervalField, kAdjustmentField };

const ChoiceList& trimModeChoices();   // "Manual" 0, "Auto" 1
const ChoiceList& adjustmentChoices(); // "Native # of Magnets", "Subtract 0 mV" ... "Add 490 mV"

// 0x2116 in volts, cut (not rounded) to two decimals: 116 shows "2.49".
std::string upperLimitText(std::uint32_t raw);
// Volts to the raw value of 0x2116, truncated toward zero: 2.5 V is 116.
std::uint32_t upperLimitRaw(double volts);

struct TrimmingFields {
    int mode = -1; // list positions, -1 for no choice
    std::string upperLimit;
    std::string startValue;
    std::string interval;
    int adjustment = -1;
};
struct TrimmingValues {
    std::uint32_t mode = 0;       // 0x2115
    std::uint32_t upperLimit = 0; // 0x2116
    std::uint32_t startValue = 0; // 0x2117
    std::uint32_t interval = 0;   // 0x2118
    std::uint32_t adjustment = 0; // 0x2119, negative values as their two's complement
};
Checked<TrimmingValues> checkTrimming(const TrimmingFields& fields);

} // namespace tarvex
