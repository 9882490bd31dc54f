// The strict readers behind every factory page's fields.
#include <gtest/gtest.h>

#include "tarvex/pages/field_rules.h"

using namespace tarvex;

// Whole numbers allow surrounding spaces and one leading sign, but no inner space, decimal point
// or hex prefix. Eighteen nines fit in int64, while nineteen nines exceed 9223372036854775807 and
// are refused.
TEST(FieldRules, WholeNumbers) {
    const struct {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"0", 0},
        {"  42 ", 42},
        {"-17", -17},
        {"+5", 5},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"12x", std::nullopt},
        {"1 2", std::nullopt},
        {"1.0", std::nullopt},
        {"0x10", std::nullopt},
        {"999999999999999999", 999999999999999999},
        {"9999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseWholeNumber(c.text), c.expected) << '"' << c.text << '"';
}

// Unsigned texts must fit 0..4294967295. Signed texts take −2147483648..2147483647 and come back
// as two's-complement bits, so −1 gives 0xFFFFFFFF.
TEST(FieldRules, ObjectNumbersFitTheirObject) {
    const struct {
        const char* text;
        bool isSigned;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"4294967295", false, 0xFFFFFFFFu}, {"4294967296", false, std::nullopt},
        {"-1", false, std::nullopt},        {"-1", true, 0xFFFFFFFFu},
        {"-2147483648", true, 0x80000000u}, {"2147483648", true, std::nullopt},
        {"12G4", false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseObjectNumber(c.text, c.isSigned), c.expected)
            << c.text << (c.isSigned ? " signed" : "");
}

// Only plain decimals pass: ".5" and "1." are accepted, while exponents, commas, "inf" and "nan"
// are refused.
TEST(FieldRules, Decimals) {
    const struct {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"2830", 2830.0},      {" 8.97 ", 8.97},      {".5", 0.5},           {"-1.25", -1.25},
        {"1.", 1.0},           {"", std::nullopt},    {".", std::nullopt},   {"1.2.3", std::nullopt},
        {"1e3", std::nullopt}, {"2,5", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDecimal(c.text), c.expected) << '"' << c.text << '"';
}

// Only hexadecimal digits are taken: "12G4" is refused, not read as 4.
TEST(FieldRules, HexadecimalFields) {
    // Leading zeros don't count against the 32-bit limit: "00000000FF" passes, while "100000000"
    // exceeds 0xFFFFFFFF and fails. A prefix or sign is refused.
    const struct {
        const char* text;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"1F", 31u},
        {"1f", 31u},
        {" 2C3800 ", 0x2C3800u},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"00000000FF", 255u},
        {"100000000", std::nullopt},
        {"12G4", std::nullopt},
        {"0x1F", std::nullopt},
        {"", std::nullopt},
        {"1 F", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseHexField(c.text), c.expected) << '"' << c.text << '"';
}

// 0.29 * 100 lands just below 29 in binary, and (3.26 − 0.01) × 153.846… lands just below 500.
// Both still give the intended whole number, yet 2897920.9995 keeps 2897920, so the allowance is
// far smaller than rounding.
TEST(FieldRules, TruncationTowardZeroIgnoresRepresentationError) {
    const struct {
        double value;
        std::int64_t expected;
    } cases[] = {
        {116.92307692307689, 116},
        {1814.98, 1814},
        {-2.7, -2},
        {0.99999, 0},
        {0.29 * 100, 29},
        {(3.26 - 0.01) * 153.84615384615384, 500},
        {2897920.9995, 2897920},
        {-1.1 * 3, -3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(truncateTowardZero(c.value), c.expected) << c.value;
}

// If the text still equals the text shown at read time ("2.49"), the raw value read (116) is
// written instead of the recomputed 118. Any other text, or no shown value, writes the computed
// value.
TEST(FieldRules, AnUnchangedFieldWritesBackWhatWasRead) {
    const ShownValue shown{"2.49", 116};
    EXPECT_EQ(valueToWrite(shown, "2.49", 118), 116u);
    EXPECT_EQ(valueToWrite(shown, "2.5", 116), 116u);
    EXPECT_EQ(valueToWrite(shown, "2.48", 120), 120u);
    EXPECT_EQ(valueToWrite(std::nullopt, "2.49", 118), 118u);
}
