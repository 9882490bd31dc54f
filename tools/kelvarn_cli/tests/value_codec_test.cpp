// Values typed by the technician to bytes for the library, and bytes read back to text.
#include "../src/value_codec.h"
#include "kelvarn_dll.h"

#include <gtest/gtest.h>

namespace kelvarn_cli {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One encoding case: a datatype constant, the text a technician would type, and the exact bytes
// encodeValue must produce.
struct EncodeCase {
    int datatype;
    const char* text;
    Bytes bytes;
};

// Multi-byte numbers come out least significant byte first, so "0x1234" gives 34 12; an IP address
// is stored in reverse order, and VS and OS values get a trailing zero byte.
TEST(ValueCodec, EncodesEveryKindOfDatatype) {
    const EncodeCase cases[] = {
        {KELVARN_DT_U8, "255", {0xFF}},
        {KELVARN_DT_U16, "0x1234", {0x34, 0x12}},
        {KELVARN_DT_U24, "0xABCDEF", {0xEF, 0xCD, 0xAB}},
        {KELVARN_DT_U32, "1702257011", {0x73, 0x61, 0x76, 0x65}},
        {KELVARN_DT_U64, "0xFFFFFFFFFFFFFFFF", Bytes(8, 0xFF)},
        {KELVARN_DT_I8, "-1", {0xFF}},
        {KELVARN_DT_I16, "-32768", {0x00, 0x80}},
        {KELVARN_DT_I32, "-2", {0xFE, 0xFF, 0xFF, 0xFF}},
        {KELVARN_DT_B, "1", {1}},
        {KELVARN_DT_R32, "1.5", {0x00, 0x00, 0xC0, 0x3F}},
        {KELVARN_DT_IP, "192.168.100.5", {5, 100, 168, 192}},
        {KELVARN_DT_MAC, "02-4B-7A-01-23-45", {0x02, 0x4B, 0x7A, 0x01, 0x23, 0x45}},
        {KELVARN_DT_VS, "abc", {'a', 'b', 'c', 0}},
        {KELVARN_DT_OS, "01 02 ff", {0x01, 0x02, 0xFF, 0}},
    };
    for (const auto& c : cases) {
        // The datatype name and input text are attached to any failure, so a failing row in the
        // loop can be identified.
        SCOPED_TRACE(std::string(kelvarnDatatypeName(c.datatype)) + " " + c.text);
        Bytes bytes;
        std::string error;
        // ASSERT_TRUE ends the whole test on the first failed encode, so later rows are not
        // checked.
        ASSERT_TRUE(encodeValue(c.datatype, c.text, bytes, error)) << error;
        EXPECT_EQ(bytes, c.bytes);
    }
}

// Covers inputs that are out of range, have trailing characters, are empty, are malformed IP or
// MAC addresses, or are an octet string containing a zero byte.
TEST(ValueCodec, RefusesValuesThatDoNotFit) {
    const std::pair<int, const char*> cases[] = {
        {KELVARN_DT_U8, "256"},    {KELVARN_DT_U8, "-1"},    {KELVARN_DT_I8, "128"},
        {KELVARN_DT_I8, "-129"},   {KELVARN_DT_U32, "12x"},  {KELVARN_DT_U32, ""},
        {KELVARN_DT_B, "2"},       {KELVARN_DT_IP, "1.2.3"}, {KELVARN_DT_IP, "1.2.3.256"},
        {KELVARN_DT_MAC, "01-02"}, {KELVARN_DT_OS, "01 00"}, {KELVARN_DT_R64, "pi"},
    };
    for (const auto& [datatype, text] : cases) {
        Bytes bytes;
        std::string error;
        EXPECT_FALSE(encodeValue(datatype, text, bytes, error))
            << kelvarnDatatypeName(datatype) << " " << text;
        // Every refusal must also explain itself in error.
        EXPECT_FALSE(error.empty());
    }
}

// Integers print in decimal followed by hex padded to twice the byte count, so 4 bytes give 8 hex
// digits.
TEST(ValueCodec, FormatsWhatWasRead) {
    const Bytes u32 = {0x67, 0x12, 0x00, 0x00};
    EXPECT_EQ(formatValue(KELVARN_DT_U32, u32.data(), 4), "4711 (0x00001267)");
    const Bytes negative = {0x2F, 0x8E, 0xFF, 0xFF};
    EXPECT_EQ(formatValue(KELVARN_DT_I32, negative.data(), 4), "-29137 (0xFFFF8E2F)");
    const Bytes i16 = {0xFE, 0xFF};
    EXPECT_EQ(formatValue(KELVARN_DT_I16, i16.data(), 2), "-2 (0xFFFE)");
    const Bytes ip = {5, 100, 168, 192};
    EXPECT_EQ(formatValue(KELVARN_DT_IP, ip.data(), 4), "192.168.100.5");
    const Bytes text = {'L', 'P', 'S', 0, 'x'};
    // Text stops at the first zero byte, so the trailing 'x' is dropped, and the result is quoted.
    EXPECT_EQ(formatValue(KELVARN_DT_VS, text.data(), 5), "\"LPS\"");
    const Bytes octets = {0x01, 0xAB};
    EXPECT_EQ(formatValue(KELVARN_DT_OS, octets.data(), 2), "01 AB");
    const Bytes real = {0x00, 0x00, 0xC0, 0x3F};
    EXPECT_EQ(formatValue(KELVARN_DT_R32, real.data(), 4), "1.5");
}

} // namespace
} // namespace kelvarn_cli
