/*
 * Holds the Trimming page's choice lists, the volt conversions for the upper limit, and the check
 * of its entries. upperLimitText shows (500 − raw) × 0.0065 volts cut to hundredths. upperLimitRaw
 * computes (3.26 − volts) × 153.846…, truncated. The two formulas are not exact inverses, which is
 * why the page keeps the raw value it read.
 */
#include "tarvex/pages/trimming_rules.h"

namespace tarvex {

const ChoiceList& trimModeChoices() {
    static const ChoiceList choices = {{"Manual", 0}, {"Auto", 1}};
    return choices;
}

const ChoiceList& adjustmentChoices() {
    // Each 10 mV step is worth 3 counts: "Subtract 490 mV" is 147 and "Add 10 mV" is -3. "Native",
    // "Subtract 0 mV" and "Add 0 mV" all carry 0.
    static const ChoiceList choices = [] {
        // Three counts of the threshold per 10 mV.
        ChoiceList list = {{"Native # of Magnets", 0}};
        for (int mv = 0; mv <= 490; mv += 10)
            list.push_back({format("Subtract %d mV", mv), mv / 10 * 3});
        for (int mv = 0; mv <= 490; mv += 10)
            list.push_back({format("Add %d mV", mv), -(mv / 10 * 3)});
        return list;
    }();
    return choices;
}

std::string upperLimitText(std::uint32_t raw) {
    // The raw value is read as signed. 116 gives 384 × 0.0065 = 2.496, which becomes 249
    // hundredths and shows "2.49".
    const double volts = (500 - static_cast<double>(static_cast<std::int32_t>(raw))) * 0.0065;
    const std::int64_t hundredths = truncateTowardZero(volts * 100);
    // The sign is printed separately so that values between -1 and 0 keep it. For -5 hundredths,
    // magnitude/100 is 0, and the text is "-0.05".
    const std::int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
    return format("%s%lld.%02lld", hundredths < 0 ? "-" : "", static_cast<long long>(magnitude / 100),
                  static_cast<long long>(magnitude % 100));
}

std::uint32_t upperLimitRaw(double volts) {
    // 2.49 V gives 0.77 × 153.846 ≈ 118.46, which becomes 118. 2.5 V gives 116.
    return static_cast<std::uint32_t>(truncateTowardZero((3.26 - volts) * 153.84615384615384));
}

Checked<TrimmingValues> checkTrimming(const TrimmingFields& f) {
    if (f.mode < 0) return Refusal{kTrimModeField, kSelectionRequired};
    // The mode selection is checked before the blanks, but the adjustment selection is checked
    // only after all the parsing below.
    for (const auto& [text, field] : {std::pair{&f.startValue, kStartValueField},
                                      {&f.interval, kIntervalField},
                                      {&f.upperLimit, kUpperLimitField}})
        if (isBlank(*text)) return Refusal{field, kEntryRequired};

    TrimmingValues v;
    v.mode = static_cast<std::uint32_t>(trimModeChoices()[static_cast<std::size_t>(f.mode)].value);
    const auto start = parseWholeNumber(f.startValue);
    // A start value that does not parse gets the same range message as one outside 1..255.
    if (!start || *start < 1 || *start > 255)
        return Refusal{kStartValueField, "Value must be between 1 - 255."};
    v.startValue = static_cast<std::uint32_t>(*start);
    const auto interval = parseObjectNumber(f.interval);
    if (!interval || *interval == 0) return Refusal{kIntervalField, "Value must be greater than 0."};
    v.interval = *interval;
    const auto volts = parseDecimal(f.upperLimit);
    // 0 V is refused, and exactly 2.5 V is accepted.
    if (!volts || *volts <= 0 || *volts > 2.5)
        return Refusal{kUpperLimitField, "Value must be greater than 0 and at most 2.50."};
    v.upperLimit = upperLimitRaw(*volts);
    if (f.adjustment < 0) return Refusal{kAdjustmentField, kSelectionRequired};
    v.adjustment =
        static_cast<std::uint32_t>(adjustmentChoices()[static_cast<std::size_t>(f.adjustment)].value);
    return v;
}

} // namespace tarvex
