/*
 * Checks the parameter-code conversions and text layouts with Google Test: derived Z, M and S
 * values, offset scaling with its high-bit multipliers, hex parsing and width fitting, the word
 * readers and writers, and each code's set-data layout. Most tests fill a table of cases and loop
 * over it, putting the case's label or inputs into the failure message. The cases pin down edge
 * behaviour: segment boundaries just below 600 and 300, DBL_MAX as "no resolution yet", zero
 * resolution saturating to INT32_MAX, truncation toward zero and decimal values that binary cannot
 * hold exactly.
 */
#include "codes/parameter_codes.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace quenta;

TEST(Conversions, DerivedValuesFromStrokeLengthAndU) {
    struct Case {
        const char* what;
        int32_t got;
        int32_t want;
    };
    // The Z cases show the segments jump: 600 gives 1106 but 599.9 gives 1966, and 300 gives 1068
    // but 299.9 gives 2323, so each boundary value belongs to the upper segment.
    const Case cases[] = {
        {"Z at 600 (first segment)", computeZ(600), 1106},
        {"Z just below 600 (second segment)", computeZ(599.9), 1966},
        {"Z at 300 (second segment)", computeZ(300), 1068},
        {"Z just below 300 (third segment)", computeZ(299.9), 2323},
        {"Z at 0", computeZ(0), 528},
        {"M at 1000", computeM(1000), 1705},
        {"M below 600 keeps the first factor", computeM(50), 282},
        {"S", computeS(28.3, 0.005), 2897},
        {"S at zero U", computeS(0, 0.005), 0},
        {"S with no resolution yet is 0, not undefined", computeS(28.3, DBL_MAX), 0},
        {"S with zero resolution saturates", computeS(28.3, 0), INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Conversions, OffsetToCountsAndBack) {
    struct Case {
        double offsetMm, resolutionMm;
        uint8_t highBits;
        int32_t counts;
    };
    // At 10 mm and 0.005 mm the base is 2000 counts; 0x40 doubles it to 4000, 0x80 gives 8000 and
    // 0xC0 gives 16000, while 0x00 and 0x41 leave 2000. A result of 3 for 0.3 at 0.1 means the raw
    // quotient is not simply truncated.
    const Case cases[] = {
        {10, 0.005, 0x40, 4000},  {10, 0.005, 0x00, 2000}, {10, 0.005, 0x80, 8000},
        {10, 0.005, 0xC0, 16000}, {10, 0.005, 0x41, 2000}, // only the exact high-bit patterns multiply
        {-1, 0.005, 0x00, -200},  {0.0074, 0.005, 0, 1},   // truncation toward zero
        {-0.0074, 0.005, 0, -1},  {0.3, 0.1, 0, 3},        // 0.3/0.1 is 2.9999999999999996 in binary
        {50, 0.001, 0, 50000},    {1.0, DBL_MAX, 0, 0},    // before any resolution was read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(offsetToCounts(c.offsetMm, c.resolutionMm, c.highBits), c.counts)
            << c.offsetMm << " mm at " << c.resolutionMm << " bits " << int(c.highBits);
    }
    // countsToMm takes no high bits, so 4000 counts come back as 4000 × 0.005 = 20 mm, not the 10
    // mm that produced them with 0x40.
    EXPECT_DOUBLE_EQ(countsToMm(-200, 0.005), -1.0);
    EXPECT_DOUBLE_EQ(countsToMm(4000, 0.005), 20.0);
}

TEST(Text, TrailingHexAndWidth) {
    struct HexCase {
        const char* text;
        int32_t value;
    };
    // Six digits "FFFF38" stay positive, while eight digits "FFFFFF38" wrap to -200 as a 32-bit
    // value. Leading non-hex characters are skipped ("XY00FF" gives 255), a non-hex last character
    // gives 0, and nine digits keep only the last eight.
    const HexCase hex[] = {
        {"FFFF38", 0xFFFF38}, {"FFFFFF38", -200}, {"ab12", 0xAB12}, {"0000FF", 255},
        {"XY00FF", 255},      {"12G", 0},         {"", 0},          {"123456789", 0x23456789},
    };
    for (const HexCase& c : hex)
        EXPECT_EQ(parseTrailingHex(c.text), c.value) << c.text;

    struct FitCase {
        const char* text;
        std::size_t width;
        const char* fitted;
    };
    // Too-long text keeps its rightmost characters; short text is padded on the left with '0'.
    const FitCase fits[] = {
        {"12345678", 6, "345678"},
        {"7", 6, "000007"},
        {"", 3, "000"},
        {"ABCDEF", 6, "ABCDEF"},
    };
    for (const FitCase& c : fits)
        EXPECT_EQ(fitWidth(c.text, c.width), c.fitted) << c.text;
}

TEST(Readings, NUAAndV) {
    // Only a value starting with FF is sign-extended: "FFFF38" becomes -200, while "F00000" stays
    // positive at 15728640.
    EXPECT_EQ(readOffsetCounts("FFFF38"), -200);
    EXPECT_EQ(readOffsetCounts("ffff38"), -200) << "the FF test ignores case";
    EXPECT_EQ(readOffsetCounts("F00000"), 15728640);
    EXPECT_EQ(readOffsetCounts("0000FF"), 255);
    EXPECT_DOUBLE_EQ(readOffsetMm("FFFF38", 0.005), -1.0);

    // U is read as decimal digits in hundredths ("002830" gives 28.3); the resolution is read in
    // thousandths of a millimetre ("00000005" gives 0.005), and unreadable text gives 0.
    EXPECT_DOUBLE_EQ(readU("002830"), 28.3);
    EXPECT_DOUBLE_EQ(readU("000000"), 0.0);
    EXPECT_DOUBLE_EQ(readResolutionMm("00000005"), 0.005);
    EXPECT_DOUBLE_EQ(readResolutionMm("garbage"), 0.0);

    // The revision is the first two hex digits; a one-character text is read whole.
    EXPECT_EQ(readFirmwareRevision("1A2B3C"), 0x1A);
    EXPECT_EQ(readFirmwareRevision("f0abcd"), 0xF0);
    EXPECT_EQ(readFirmwareRevision("7"), 7);
}

TEST(Words, OutputAdvancedAndLengthRoundTrip) {
    // "4B0C19" splits into byte pairs: flags 0x4B, error skip count 0x0C = 12, data bits 0x19 =
    // 25. The tail keeps the last four characters as written, lower case included.
    const OutputWord d = readOutputWord("4B0C19");
    EXPECT_EQ(d.flags, 0x4B);
    EXPECT_EQ(d.errorSkipCount, 12);
    EXPECT_EQ(d.dataBits, 25);
    EXPECT_EQ(formatOutputWord(d.flags, d.errorSkipCount, d.dataBits), "4B0C19");
    EXPECT_EQ(formatOutputWord(0x02, 12, 24), "020C18");
    EXPECT_EQ(outputWordTail("4b0c19"), "0c19");
    EXPECT_EQ(formatOutputWordWithTail(0xC3, "0C19"), "C30C19");

    const AdvancedWord k = readAdvancedWord("010202");
    EXPECT_EQ(k.extension, 1);
    EXPECT_EQ(k.outputMode, 2);
    EXPECT_EQ(k.magnets, 2);
    EXPECT_EQ(formatAdvancedWord({2, 1, 1}), "020101");

    // A length word is a two-character type code followed by the stroke; the stroke is padded to
    // four digits ("50" becomes "0050").
    const LengthWord l = readLengthWord("AB1000");
    EXPECT_EQ(l.typeCode, "AB");
    EXPECT_DOUBLE_EQ(l.strokeMm, 1000);
    EXPECT_EQ(formatLengthWord("AB", "50"), "AB0050");
    EXPECT_EQ(formatLengthWord("AB", "12345"), "AB12345") << "L is not fitted";
}

TEST(SetData, EachCodesLayout) {
    struct Case {
        const char* what;
        std::string got;
        const char* want;
    };
    // "N from mm": -50 mm at 0.005 mm is -10000 counts, doubled by 0x40 to -20000, which is
    // 0xFFB1E0 in 24 bits. "S": 2897 is 0xB51. "M": 1705 is 0x6A9, followed by the SsiType byte.
    const Case cases[] = {
        {"A", formatResolution(5), "00000005"},
        {"N negative", formatOffsetCounts(-200), "FFFF38"},
        {"N positive", formatOffsetCounts(255), "0000FF"},
        {"N from mm", formatOffset(-50, 0.005, 0x40), "FFB1E0"},
        {"S", formatS(28.3, 0.005), "000B51"},
        {"Z", formatZ(600), "045232"},
        {"M", formatM(1000, 0x3C), "06A93C"},
        {"M of SsiType 0 ends in 00", formatM(1000, 0), "06A900"},
        {"U", formatU(28.3), "002830"},
        {"U of a decimal that binary cannot hold", formatU(0.29), "000029"},
        {"U truncates", formatU(1.239), "000123"},
        {"J/O", formatHexNumber(0xABC), "000ABC"},
        {"J/O too long", formatHexNumber(0x1234567), "234567"},
        {"F/P short", formatText("ABC"), "00000ABC"},
        {"F/P long", formatText("ABCDEFGHIJ"), "CDEFGHIJ"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;

    // Types 0 and 2 store with 'C' and type 1 with 'E'; any other type has no store command.
    EXPECT_EQ(storeCommandFor(0), 'C');
    EXPECT_EQ(storeCommandFor(1), 'E');
    EXPECT_EQ(storeCommandFor(2), 'C');
    EXPECT_FALSE(storeCommandFor(3).has_value());
}
