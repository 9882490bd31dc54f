// The Thresholds page: flag boxes and the range of the fields.
#include <gtest/gtest.h>

#include "tarvex/pages/thresholds_rules.h"

using namespace tarvex;

TEST(ThresholdsRules, FlagBoxes) {
    // 0x21 sets bits 0 and 5, so the first and sixth boxes are checked, and flagsValue turns that
    // array back into 0x21.
    const auto checked = flagsChecked(0x21);
    EXPECT_EQ(checked, (std::array<bool, 6>{true, false, false, false, false, true}));
    EXPECT_EQ(thresholdFlags()[0].label, std::string("Disable SoC"));
    EXPECT_EQ(thresholdFlags()[5].label, std::string("Disable CRC "));
    EXPECT_EQ(flagsValue(checked), 0x21u);
    EXPECT_EQ(flagsValue({true, true, true, true, true, true}), 0x3Fu);
    // 0xC0 sets only bits 6 and 7, which lie beyond the six boxes, so no box is checked.
    EXPECT_EQ(flagsChecked(0xC0), (std::array<bool, 6>{})) << "bits without a box are not shown";
}

TEST(ThresholdsRules, FieldsInRange) {
    using Texts = std::array<std::string, kThresholdCount>;
    // There are seven texts, one per threshold; 0 and 1000000 are the two ends of the accepted
    // range, and both must pass.
    const auto values = checkThresholds(Texts{"0", "15", "15", "15", "15", "15", "1000000"});
    ASSERT_TRUE(values.ok()) << values.refusal.message;
    EXPECT_EQ((*values.value)[6], 1000000u);

    const std::size_t jitterRange = 6;
    ASSERT_EQ(thresholdObjects()[jitterRange].index, 0x2129);
    // In the first case field 1 is empty and field 5 is out of range, and the refusal names field
    // 1. "1e3" is refused with the range message even though it would mean 1000, so exponent
    // notation is not taken as a number.
    const struct {
        Texts texts;
        int field;
        const char* message;
    } cases[] = {
        {{"15", "", "15", "15", "15", "1000001", "15"}, 1, "Entry Required"},
        {{"15", "15", "15", "15", "15", "1000001", "15"}, 5, "Value must be between 0 and 1000000."},
        {{"-1", "15", "15", "15", "15", "15", "15"}, 0, "Value must be between 0 and 1000000."},
        {{"15", "15", "1e3", "15", "15", "15", "15"}, 2, "Value must be between 0 and 1000000."},
        {{"15", "15", "15", "15", "15", "15", "1000001"}, 6, "Value must be between 0 and 1000000"},
    };
    for (const auto& c : cases) {
        const auto result = checkThresholds(c.texts);
        ASSERT_FALSE(result.ok()) << c.message;
        EXPECT_EQ(result.refusal.field, c.field);
        EXPECT_EQ(result.refusal.message, c.message);
    }
}
