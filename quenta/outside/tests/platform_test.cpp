/*
 * Tests the number parsing in Platform. intlAtof accepts either a comma or a point as the decimal
 * mark, whatever the process locale. hexToInt reads hexadecimal text with an optional 0x prefix.
 */
#include "outside/platform.h"

#include <gtest/gtest.h>

#include <clocale>

using outside::Platform;

TEST(Platform, IntlAtofReadsTypedDecimals) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"12.5", 12.5}, {"12,5", 12.5},    {"  -0,75 ", -0.75}, {"+3", 3.0},        {"50", 50.0},
        {",5", 0.5},    {"7.", 7.0},       {"12,5 mm", 12.5},   {"1.234,5", 1.234}, {"2e3", 2000.0},
        {"2e", 2.0},    {"1,5E-2", 0.015}, {"", 0.0},           {"abc", 0.0},       {"-", 0.0},
        {".", 0.0},     {"1e999", 0.0},    {"0.005", 0.005},
    };
    // The cases pin down the rules. Leading spaces and a sign are allowed. Parsing stops at the
    // first unusable character, so "12,5 mm" is 12.5, and "1.234,5" is 1.234 because a second mark
    // ends the number. A dangling exponent is dropped ("2e" is 2). Empty, non-numeric or
    // overflowing text gives 0.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Platform::instance().intlAtof(c.text), c.expected) << c.text;
}

TEST(Platform, IntlAtofIgnoresTheProcessLocale) {
    // A German numeric locale uses a comma as its decimal mark, so the results must not depend on
    // it. C.UTF-8 is tried when that locale is absent, and C is restored at the end.
    const char* chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!chosen) chosen = std::setlocale(LC_NUMERIC, "C.UTF-8");
    EXPECT_DOUBLE_EQ(Platform::instance().intlAtof("30.5"), 30.5);
    EXPECT_DOUBLE_EQ(Platform::instance().intlAtof("30,5"), 30.5);
    std::setlocale(LC_NUMERIC, "C");
}

TEST(Platform, HexToIntReadsHexadecimalText) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"FF", 255},
        {"ff", 255},
        {"0x1F", 31},
        {"0X1f", 31},
        {" 00A0 ", 160},
        {"12G4", 0x12},
        {"", 0},
        {"xyz", 0},
        {"0x", 0},
        {"-10", -16},
        {"7FFFFFFF", 0x7FFFFFFF},
        {"FFFFFFFF", -1},
        {"123456789", 0x23456789},
    };
    // Reading stops at the first non-hex character, and a minus sign is allowed. Results keep 32
    // bits: FFFFFFFF is -1, and 123456789 keeps only its low eight digits.
    for (const auto& c : cases)
        EXPECT_EQ(Platform::instance().hexToInt(c.text), c.expected) << c.text;
}
