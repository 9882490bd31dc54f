// The Offsets page: commands and the checks on "Send".
#include <gtest/gtest.h>

#include "tarvex/pages/offsets_rules.h"

using namespace tarvex;

TEST(OffsetsRules, CommandsWriteTheirCodes) {
    EXPECT_EQ(offsetCommands()[0].value, 253u);
    EXPECT_EQ(offsetCommands()[1].value, 124u);
    // The caption is compared character for character, double space included.
    EXPECT_EQ(offsetCommands()[1].caption, std::string("Calculate 28 mm  Offset from Magnet 1 Now"));
    EXPECT_EQ(offsetCommands()[2].value, 191u);
}

TEST(OffsetsRules, Send) {
    // The fields are the direction index, the factory offset text and the reverse offset text; the
    // negative factory offset must be accepted and come back as its 32-bit two's complement.
    const auto values = checkOffsets({1, "-449200", "1000000"});
    ASSERT_TRUE(values.ok()) << values.refusal.message;
    EXPECT_EQ(values.value->direction, 1u);
    EXPECT_EQ(values.value->factoryOffset, static_cast<std::uint32_t>(-449200));
    EXPECT_EQ(values.value->reverseOffset, 1000000u);

    // Each case expects the refusal to name the field at fault and to carry exactly this message.
    // A lone space counts as no entry, and 2147483648, one past the signed 32-bit maximum, is
    // refused.
    const struct {
        OffsetsFields fields;
        OffsetsField field;
        const char* message;
    } cases[] = {
        {{-1, "0", "0"}, kDirectionField, "Selection Required"},
        {{0, "", "0"}, kFactoryOffsetField, "Entry Required"},
        {{0, "0", " "}, kReverseOffsetField, "Entry Required"},
        {{0, "12x", "0"},
         kFactoryOffsetField,
         "Factory Offset must be a whole number from -2147483648 to 2147483647."},
        {{0, "0", "2147483648"},
         kReverseOffsetField,
         "Reverse Offset must be a whole number from -2147483648 to 2147483647."},
    };
    for (const auto& c : cases) {
        const auto result = checkOffsets(c.fields);
        ASSERT_FALSE(result.ok()) << c.message;
        EXPECT_EQ(result.refusal.field, c.field);
        EXPECT_EQ(result.refusal.message, c.message);
    }
}
