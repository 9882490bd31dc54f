/*
 * Holds the threshold objects (index, label, unit) and the disable flags (mask, label), converts
 * between the flags object and checkbox states, and checks the threshold entries. A field's
 * position in these tables is also its control offset and its refusal field number on the page.
 */
#include "tarvex/pages/thresholds_rules.h"

namespace tarvex {

const std::array<ThresholdObject, kThresholdCount>& thresholdObjects() {
    static const std::array<ThresholdObject, kThresholdCount> objects = {{
        {0x2124, "Threshold Collision (0x1C0A:3)", "count"},
        {0x2125, "Threshold Loss SoC (0x1C0B:3)", "count"},
        {0x2126, "Threshold Loss PReq (0x1C0C:3)", "count"},
        {0x2128, "Threshold Loss SoA (0x1C0D:3)", "count"},
        {0x2127, "Threshold SoC Jitter (0x1C0E:3)", "count"},
        {0x212A, "Threshold CRC Error (0x1C0F:3)", "count"},
        {0x2129, "SoC Jitter Range (0x1C13)", "nano seconds"},
    }};
    return objects;
}

const std::array<ThresholdFlag, kThresholdFlagCount>& thresholdFlags() {
    static const std::array<ThresholdFlag, kThresholdFlagCount> flags = {{
        {0x01, "Disable SoC"},
        {0x02, "Disable PReq"},
        {0x04, "Disable SoA"},
        {0x08, "Disable Jitter SoC"},
        {0x10, "Disable Collision"},
        {0x20, "Disable CRC "},
    }};
    return flags;
}

// Bits that match no mask are ignored. 0x21 sets only the first and last entries, for 0x01 and
// 0x20.
std::array<bool, kThresholdFlagCount> flagsChecked(std::uint32_t value) {
    std::array<bool, kThresholdFlagCount> checked{};
    for (std::size_t i = 0; i < kThresholdFlagCount; ++i)
        checked[i] = (value & thresholdFlags()[i].mask) != 0;
    return checked;
}

// Each mask is a different single bit, so adding gives the same result as OR. Checking the first
// and last boxes gives 0x21. Bits outside the masks that were seen in a read are not kept.
std::uint32_t flagsValue(const std::array<bool, kThresholdFlagCount>& checked) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < kThresholdFlagCount; ++i)
        if (checked[i]) value += thresholdFlags()[i].mask;
    return value;
}

Checked<std::array<std::uint32_t, kThresholdCount>>
checkThresholds(const std::array<std::string, kThresholdCount>& texts) {
    // Every field is checked for blanks before any is parsed, so a blank later field is refused
    // ahead of a bad earlier one.
    for (std::size_t i = 0; i < kThresholdCount; ++i)
        if (isBlank(texts[i])) return Refusal{static_cast<int>(i), kEntryRequired};
    std::array<std::uint32_t, kThresholdCount> values{};
    for (std::size_t i = 0; i < kThresholdCount; ++i) {
        const auto value = parseWholeNumber(texts[i]);
        // The accepted range is 0 to 1000000 inclusive, and 0 is allowed because it disables the
        // function.
        if (!value || *value < 0 || *value > 1000000) {
            // The jitter range, in nanoseconds, has its own wording.
            const bool jitterRange = thresholdObjects()[i].index == 0x2129;
            return Refusal{static_cast<int>(i), jitterRange ? "Value must be between 0 and 1000000"
                                                            : "Value must be between 0 and 1000000."};
        }
        values[i] = static_cast<std::uint32_t>(*value);
    }
    return values;
}

} // namespace tarvex
