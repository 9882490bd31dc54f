// The Measurement page: display, unit switch, "Calc >" and "Send".
#include <gtest/gtest.h>

#include "tarvex/pages/measurement_rules.h"

using namespace tarvex;

// Lengths show in mm, or in inches to one decimal: 1114 / 25.4 = 43.86 gives "43.9". The gradient
// is held in hundredths of m/s, so 283000 shows "2830.00", and in English 25400 / 2830 gives
// "8.97527".
TEST(MeasurementRules, ReadValuesAsShown) {
    EXPECT_EQ(lengthText(1114, false), "1114");
    EXPECT_EQ(lengthText(1114, true), "43.9");
    EXPECT_EQ(gradientText(283000, false), "2830.00");
    EXPECT_EQ(gradientText(283001, false), "2830.01");
    EXPECT_EQ(gradientText(283000, true), "8.97527");
    EXPECT_EQ(gradientText(0, true), "") << "no division by zero";
    EXPECT_EQ(hexText(0x2C3800), "2C3800");
    EXPECT_EQ(lengthUnit(false), std::string("mm"));
    EXPECT_EQ(gradientUnit(true), std::string("us/in"));
}

// 1000 mm / 25.4 = 39.37 gives "39.4"; converting back, 39.4 × 25.4 = 1000.76 gives "1001", so a
// round trip can shift the length by a millimetre. Text that doesn't parse is kept, and a zero
// gradient stays "0".
TEST(MeasurementRules, UnitSwitchConvertsBothFields) {
    const struct {
        LengthAndGradient before;
        bool toEnglish;
        LengthAndGradient after;
    } cases[] = {
        {{"1000", "2830"}, true, {"39.4", "8.97527"}},
        {{"39.4", "8.97527"}, false, {"1001", "2830.00"}},
        {{"", "abc"}, true, {"", "abc"}}, // nothing to convert
        {{"500", "0"}, true, {"19.7", "0"}},
    };
    for (const auto& c : cases) {
        const auto after = convertUnits(c.before, c.toEnglish);
        EXPECT_EQ(after.length, c.after.length) << c.before.length;
        EXPECT_EQ(after.gradient, c.after.gradient) << c.before.gradient;
    }
}

TEST(MeasurementRules, CalcOfTheWorkedCase) {
    // The metric run returns a length of 1114.3 mm (1000 plus the allowance) and the three hex
    // objects.
    const auto metric = calculate("1000", "2830", "1", false);
    ASSERT_TRUE(metric.ok()) << metric.refusal.message;
    EXPECT_DOUBLE_EQ(metric.value->lengthMm, 1114.3);
    EXPECT_EQ(hexText(metric.value->scaleFactor), "2C3800");
    EXPECT_EQ(hexText(metric.value->cycleTime), "716");
    EXPECT_EQ(hexText(metric.value->delayTime), "25D");

    // The same sensor described in inches and microseconds per inch gives the same objects
    // (the gradient is taken in metres per second for the computation).
    const auto english = calculate("39.37007874015748", "8.975265", "1", true);
    ASSERT_TRUE(english.ok()) << english.refusal.message;
    EXPECT_NEAR(english.value->lengthMm, 1114.3, 1e-9);
    // The English inputs are rounded, so the scale factor may differ from 0x2C3800 by up to 2,
    // while the cycle and delay times match exactly.
    EXPECT_NEAR(english.value->scaleFactor, 0x2C3800, 2);
    EXPECT_EQ(english.value->cycleTime, 0x716u);
    EXPECT_EQ(english.value->delayTime, 0x25Du);
}

TEST(MeasurementRules, CalcChecksInOrder) {
    const struct {
        const char *length, *gradient, *resolution;
        bool english;
        MeasurementField field;
        const char* message;
    } cases[] = {
        {"1", "2830", "1", false, kLengthField, "Length must be between 2 - 25000"},
        {"25001", "2830", "1", false, kLengthField, "Length must be between 2 - 25000"},
        {"", "", "", false, kLengthField, "Length must be between 2 - 25000"},
        {"12abc", "2830", "1", false, kLengthField, "Length must be between 2 - 25000"},
        {"100", "2672.9", "1", false, kGradientField, "Gradient must be between 2673.0 - 2988.0."},
        {"100", "9.6", "1", true, kGradientField, "Gradient must be between 8.5 - 9.5."},
        {"100", "2830", "0", false, kResolutionField, "Resolution must be between 1 - 20."},
        {"100", "2830", "21", false, kResolutionField, "Resolution must be between 1 - 20."},
    };
    for (const auto& c : cases) {
        const auto result = calculate(c.length, c.gradient, c.resolution, c.english);
        ASSERT_FALSE(result.ok()) << c.length << " " << c.gradient << " " << c.resolution;
        EXPECT_EQ(result.refusal.field, c.field);
        EXPECT_EQ(result.refusal.message, c.message);
        EXPECT_EQ(result.refusal.caption, "Error");
    }
    // Both ends of each range are accepted.
    EXPECT_TRUE(calculate("2", "9.0", "20", true).ok()) << "English 9.0 passes";
    EXPECT_TRUE(calculate("25000", "2988.0", "1", false).ok());
}

// Send takes the fields as shown, not recomputed: 1114.3 truncates to 1114, and 2830 becomes
// 283000 in hundredths.
TEST(MeasurementRules, SendWritesTheFieldsAsShown) {
    MeasurementFields fields{1114.3, "2830", "2C3800", "716", "25D"};
    auto values = prepareMeasurementSend(fields, false);
    ASSERT_TRUE(values.ok()) << values.refusal.message;
    EXPECT_EQ(values.value->length, 1114u);
    EXPECT_EQ(values.value->gradient, 283000u);
    EXPECT_EQ(values.value->scaleFactor, 0x2C3800u);
    EXPECT_EQ(values.value->cycleTime, 0x716u);
    EXPECT_EQ(values.value->delayTime, 0x25Du);

    fields.gradient = "2830.01"; // 283000.99999999997 before truncation
    fields.scaleFactor = " 1f ";
    values = prepareMeasurementSend(fields, false);
    ASSERT_TRUE(values.ok());
    // Truncation absorbs that shortfall, so the hundredths stay 283001; the hex parse trims the
    // spaces around "1f".
    EXPECT_EQ(values.value->gradient, 283001u);
    EXPECT_EQ(values.value->scaleFactor, 31u);

    fields.gradient = "9.0";
    values = prepareMeasurementSend(fields, true);
    ASSERT_TRUE(values.ok());
    EXPECT_EQ(values.value->gradient, 282222u) << "25400 / 9.000001 x 100";
}

// A missing length means Calc has not been run since the length changed. The computed length must
// be 5..20000 mm, so 4.9 and 20000.1 fail; hex fields need hex digits, and an empty one is "Entry
// Required".
TEST(MeasurementRules, SendRefusals) {
    const MeasurementFields good{1114.3, "2830", "2C3800", "716", "25D"};
    const struct {
        MeasurementFields fields;
        MeasurementField field;
        const char* message;
    } cases[] = {
        {{std::nullopt, "2830", "2C3800", "716", "25D"},
         kLengthField,
         "The length changed: press \"Calc >\" before \"Send\"."},
        {{20000.1, "2830", "2C3800", "716", "25D"},
         kLengthField,
         "Length must be between 5 - 20000 mm (with the 114.3 mm allowance)"},
        {{4.9, "2830", "2C3800", "716", "25D"},
         kLengthField,
         "Length must be between 5 - 20000 mm (with the 114.3 mm allowance)"},
        {{1114.3, "3000", "2C3800", "716", "25D"},
         kGradientField,
         "Gradient must be between 2673.0 - 2988.0."},
        {{1114.3, "2830", "12G4", "716", "25D"},
         kScaleFactorField,
         "Scale Factor must be a hexadecimal number from 0 to FFFFFFFF."},
        {{1114.3, "2830", "2C3800", "", "25D"}, kCycleTimeField, "Entry Required"},
        {{1114.3, "2830", "2C3800", "716", "25D!"},
         kDelayTimeField,
         "Delay Time must be a hexadecimal number from 0 to FFFFFFFF."},
    };
    for (const auto& c : cases) {
        const auto result = prepareMeasurementSend(c.fields, false);
        ASSERT_FALSE(result.ok()) << c.message;
        EXPECT_EQ(result.refusal.field, c.field);
        EXPECT_EQ(result.refusal.message, c.message);
    }
    // The unchanged set passes, so each refusal above comes from its single change.
    EXPECT_TRUE(prepareMeasurementSend(good, false).ok());
}
