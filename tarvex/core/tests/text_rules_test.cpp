/*
 * Table-driven checks of the text helpers: lenient and strict integer parsing, the factory option,
 * per-step formatting of parameter values, conversion to the display unit, line breaks, and
 * descriptions of transfer results. Each failing case prints its input.
 */
#include "tarvex/text_rules.h"

#include <gtest/gtest.h>

using namespace tarvex;

TEST(TextRules, LenientNumbers) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"200", 200}, {"  -5", -5},  {"+17x", 17}, {"abc", 0}, {"", 0},
                 {"0", 0},     {"12 34", 12}, {"\t9", 9},   {"- 3", 0}, {"99999999999", 2147483647}};
    // Traced from the table: leading blanks are skipped and a sign is taken. Digits are then read
    // up to the first other character, and no digit gives 0, so "- 3" is 0 because the space ends
    // it. Overflow clamps to 2147483647.
    for (const auto& c : cases)
        EXPECT_EQ(parseLenientInt(c.text), c.value) << c.text;
}

TEST(TextRules, StrictNumbersForTheUpdateTime) {
    int value = 0;
    EXPECT_TRUE(parseStrictInt(" 250 ", &value));
    EXPECT_EQ(value, 250);
    // Unlike the lenient parser, anything but surrounding blanks fails, and so does a number too
    // large for int instead of clamping.
    for (const char* bad : {"", "12a", "a", "1 2", "-", "12345678901"})
        EXPECT_FALSE(parseStrictInt(bad, &value)) << bad;
}

TEST(TextRules, FactoryOptionIsACaseSensitiveSubstring) {
    EXPECT_TRUE(hasFactoryOption("/F:"));
    EXPECT_TRUE(hasFactoryOption("x/F:y"));
    EXPECT_TRUE(hasFactoryOption("-a /F:1 -b"));
    EXPECT_FALSE(hasFactoryOption("/f:"));
    EXPECT_FALSE(hasFactoryOption("/F"));
    EXPECT_FALSE(hasFactoryOption(""));
}

// Worked examples from the table: step 15 gives 213 as "2.13", step 16 reads 20070105 as
// "1/5/2007" without leading zeros, step 19 pads hex to at least four digits, and step 24 answers
// "Yes" only for 1.
TEST(TextRules, ParameterValuesByStep) {
    const struct {
        int step;
        std::int32_t value;
        const char* text;
    } cases[] = {
        {15, 213, "2.13"},
        {16, 20061231, "12/31/2006"},
        {16, 20070105, "1/5/2007"},
        {17, 123456, "123456"},
        {18, 2500, "2500"},
        {19, 0x12, "0x0012"},
        {19, 0x12345, "0x12345"},
        {20, 2400000, "24.000"},
        {21, 1000, "3.173"},
        {22, 100, "0.317"},
        {23, 5, "5"},
        {24, 1, "Yes"},
        {24, 2, "No"},
        {24, 0, "No"},
        {26, 3, "0x0003"},
        {27, -4, "-4"},
        {28, 0, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatParameterValue(c.step, c.value), c.text) << c.step << " " << c.value;
}

// Traced: 123456 becomes 123.456 in metric; with the factor, 1000000 becomes 1000 × 0.03937 =
// 39.370, and -25400 gives -0.999998, printed as "-1.000".
TEST(TextRules, PositionsAndVelocitiesInTheDisplayUnit) {
    EXPECT_EQ(format("%0.3f", toDisplayUnit(123456, false)), "123.456");
    EXPECT_EQ(format("%0.3f", toDisplayUnit(1000000, true)), "39.370");
    EXPECT_EQ(format("%0.3f", toDisplayUnit(-25400, true)), "-1.000");
    EXPECT_DOUBLE_EQ(unitFactor(true), 0.03937);
    EXPECT_DOUBLE_EQ(unitFactor(false), 1.0);
}

// A lone CR and a CR-LF pair each become one LF; the text "/r" is not an escape and stays.
TEST(TextRules, CarriageReturnsBecomeLineBreaks) {
    EXPECT_EQ(toScreenText("a\rb"), "a\nb");
    EXPECT_EQ(toScreenText("a\r\rb"), "a\n\nb");
    EXPECT_EQ(toScreenText("a\r\nb\n"), "a\nb\n");
    EXPECT_EQ(toScreenText("x/ry"), "x/ry");
}

// A known abort code gets its description after the hex code, an unknown one gets only the code,
// and -1 has a meaning of its own.
TEST(TextRules, TransferResultDetails) {
    EXPECT_EQ(transferResultDetail(0x08000020),
              "SDO abort code 0x08000020: data cannot be transferred or stored to the application");
    EXPECT_EQ(transferResultDetail(0x06090030), "SDO abort code 0x06090030: value range of parameter exceeded");
    EXPECT_EQ(transferResultDetail(0x01020304), "SDO abort code 0x01020304");
    EXPECT_EQ(transferResultMeaning(-1), "no answer within the time-out");
}
