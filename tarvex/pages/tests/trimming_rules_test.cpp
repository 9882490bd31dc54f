// The Trimming page: upper-limit volts, the adjustment list and the checks on "Send".
#include <gtest/gtest.h>

#include "tarvex/pages/trimming_rules.h"

using namespace tarvex;

TEST(TrimmingRules, UpperLimitBothWays) {
    const struct {
        std::uint32_t raw;
        const char* shown;
    } shown[] = {{116, "2.49"}, {0, "3.25"}, {20, "3.12"}, {500, "0.00"}, {600, "-0.65"}, {499, "0.00"}};
    for (const auto& c : shown)
        EXPECT_EQ(upperLimitText(c.raw), c.shown) << c.raw;

    const struct {
        double volts;
        std::uint32_t raw;
    } written[] = {{2.5, 116}, {0.01, 500}, {0.1, 486}, {1.0, 347}};
    for (const auto& c : written)
        EXPECT_EQ(upperLimitRaw(c.volts), c.raw) << c.volts;
}

TEST(TrimmingRules, AdjustmentList) {
    const ChoiceList& list = adjustmentChoices();
    // The list holds one native entry, then 50 "Subtract" and 50 "Add" entries in 10 mV steps from
    // 0 to 490 mV. Each Add entry carries the negated value of the matching Subtract entry.
    ASSERT_EQ(list.size(), 101u);
    EXPECT_EQ(list[0].text, "Native # of Magnets");
    EXPECT_EQ(list[0].value, 0);
    EXPECT_EQ(list[1].text, "Subtract 0 mV");
    EXPECT_EQ(list[2].text, "Subtract 10 mV");
    EXPECT_EQ(list[2].value, 3);
    EXPECT_EQ(list[50].text, "Subtract 490 mV");
    EXPECT_EQ(list[50].value, 147);
    EXPECT_EQ(list[51].text, "Add 0 mV");
    EXPECT_EQ(list[51].value, 0);
    EXPECT_EQ(list[100].text, "Add 490 mV");
    EXPECT_EQ(list[100].value, -147);

    // A value read picks the first entry that has it.
    EXPECT_EQ(choiceIndexOf(list, 0), 0);
    // Value 0 is held by entries 0, 1 and 51, and the lookup returns entry 0. Value 6 returns
    // entry 3 (Subtract 20 mV) and -3 returns entry 52 (Add 10 mV). Value 4 is held by no entry,
    // so the lookup returns -1.
    EXPECT_EQ(choiceIndexOf(list, 6), 3);
    EXPECT_EQ(choiceIndexOf(list, -3), 52);
    EXPECT_EQ(choiceIndexOf(list, 4), -1);
    EXPECT_EQ(choiceIndexOf(trimModeChoices(), 1), 1);
}

TEST(TrimmingRules, SendValues) {
    // The fields are the mode index, the upper-limit volts, the start value, the interval and the
    // adjustment list index. Index 100 is "Add 490 mV", whose value is -147.
    const auto values = checkTrimming({1, "2.5", "128", "1000", 100});
    ASSERT_TRUE(values.ok()) << values.refusal.message;
    EXPECT_EQ(values.value->mode, 1u);
    EXPECT_EQ(values.value->upperLimit, 116u);
    EXPECT_EQ(values.value->startValue, 128u);
    EXPECT_EQ(values.value->interval, 1000u);
    EXPECT_EQ(values.value->adjustment, 0xFFFFFF6Du) << "-147 as its 32-bit two's complement";
}

TEST(TrimmingRules, SendRefusals) {
    // The start value is accepted from 1 to 255 and the interval only above 0. The upper limit
    // must be above 0 and at most 2.50. A list index of -1 means no choice was made.
    const struct {
        TrimmingFields fields;
        TrimmingField field;
        const char* message;
    } cases[] = {
        {{-1, "2.5", "128", "1000", 0}, kTrimModeField, "Selection Required"},
        {{0, "2.5", " ", "1000", 0}, kStartValueField, "Entry Required"},
        {{0, "", "128", "1000", 0}, kUpperLimitField, "Entry Required"},
        {{0, "2.5", "0", "1000", 0}, kStartValueField, "Value must be between 1 - 255."},
        {{0, "2.5", "256", "1000", 0}, kStartValueField, "Value must be between 1 - 255."},
        {{0, "2.5", "128", "0", 0}, kIntervalField, "Value must be greater than 0."},
        {{0, "2.5", "128", "-5", 0}, kIntervalField, "Value must be greater than 0."},
        {{0, "0", "128", "1000", 0}, kUpperLimitField, "Value must be greater than 0 and at most 2.50."},
        {{0, "2.51", "128", "1000", 0}, kUpperLimitField, "Value must be greater than 0 and at most 2.50."},
        {{0, "2.5", "128", "1000", -1}, kAdjustmentField, "Selection Required"},
    };
    for (const auto& c : cases) {
        const auto result = checkTrimming(c.fields);
        ASSERT_FALSE(result.ok()) << c.message;
        EXPECT_EQ(result.refusal.field, c.field) << c.message;
        EXPECT_EQ(result.refusal.message, c.message);
    }
}
