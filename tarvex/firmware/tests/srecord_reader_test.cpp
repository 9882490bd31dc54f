/*
 * Tests S-record handling at two levels. parseSRecordLine checks one line's type, hex digits, byte
 * count and checksum, and hexPair converts two hex characters. SRecordReader reads a whole file
 * into an image buffer through an address-to-offset function. The file fixture writes the lines to
 * a temporary file, maps addresses with the mc9s12ne64 target description, and collects header
 * text, entry offset and the lowest and highest written offsets. File cases expect the result and
 * the single log line of the first bad line, with its line number.
 */
#include "tarvex/firmware/srecord_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tarvex/firmware/result_codes.h"
#include "tarvex/firmware/target_description.h"
#include "test_support.h"

using namespace tarvex::firmware;
using firmware_test::RecordingLog;
using firmware_test::sRecord;
using firmware_test::TempDir;

namespace {

// Type, address and data length are compared only when result is kSuccess.
struct LineCase {
    const char* line;
    int result;
    char type = 0;
    uint32_t address = 0;
    std::size_t dataLength = 0;
};

TEST(SRecordLine, ParsesOrRejectsEachLine) {
    // The checksum is the ones' complement of the low byte of the sum of count, address and data
    // bytes. For S1030000FC, 03 + 00 + 00 = 03, whose complement is FC. For S2053C8000AA94, 05 +
    // 3C + 80 + 00 + AA = 0x16B, low byte 6B, complement 94. In that S2 line, count 05 covers
    // three address bytes, one data byte and the checksum.
    const LineCase cases[] = {
        {"S1130000285F245F2212226A000424290008237C2A", kSuccess, '1', 0x0000, 16},
        {"S1130000285f245f2212226a000424290008237c2a", kSuccess, '1', 0x0000, 16}, // lowercase digits
        {"S1130000285F245F2212226A000424290008237C2A\r\n", kSuccess, '1', 0x0000, 16},
        {"S1130000285F245F2212226A000424290008237C2A\n", kSuccess, '1', 0x0000, 16},
        {"S1130000285F245F2212226A000424290008237C2B", kInvalidParameter},    // checksum off by one
        {"S1130000285F245F2212226A000424290008237C29", kInvalidParameter},    // checksum off by one
        {"S1130000285F245F2212226A000424290008237C2A \n", kInvalidParameter}, // blank before line end
        {"S1130000285F245F2212226A000424290008237C2AZ", kInvalidParameter},
        {"S1130000285F245F2212226A000424290008237C", kInvalidParameter}, // checksum missing
        {"S11300", kInvalidParameter},                                   // ends inside the record
        {"s1130000285F245F2212226A000424290008237C2A", kInvalidParameter},
        {"SX130000285F245F2212226A000424290008237C2A", kInvalidParameter},
        {"S1G30000285F245F2212226A000424290008237C2A", kInvalidParameter},
        {"S", kInvalidParameter},
        {"", kInvalidParameter},
        {"S1020000FD", kInvalidParameter},        // byte count below address length + 1
        {"S1030000FC", kSuccess, '1', 0x0000, 0}, // no data bytes
        {"S2053C8000AA94", kSuccess, '2', 0x3C8000, 1},
        {"S306001234567800", kInvalidParameter}, // checksum wrong for a 4-byte address
        {"S30600123456AAB3", kSuccess, '3', 0x00123456, 1},
        {"S9030000FC", kSuccess, '9', 0x0000, 0},
        {"S804000000FB", kSuccess, '8', 0x000000, 0},
        {"S70500000000FA", kSuccess, '7', 0x00000000, 0},
        {"S904000000FB", kInvalidParameter}, // termination records carry no data
        {"S5030001FB", kSuccess, '5', 0x0001, 0},
        {"S504000100FA", kInvalidParameter}, // S5 with byte count 4
        {"S4030000FC", kInvalidParameter},
        {"S6030000FC", kInvalidParameter},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        SRecord record;
        ASSERT_EQ(parseSRecordLine(c.line, record), c.result);
        if (c.result != kSuccess) continue;
        EXPECT_EQ(record.type, c.type);
        EXPECT_EQ(record.address, c.address);
        EXPECT_EQ(record.dataLength, c.dataLength);
    }
}

TEST(SRecordLine, HexPairTakesBothCases) {
    uint8_t value = 0;
    // Uppercase and lowercase digits are taken in either position, and a non-hex digit in either
    // position fails.
    EXPECT_EQ(hexPair("aF", value), kSuccess);
    EXPECT_EQ(value, 0xAF);
    EXPECT_EQ(hexPair("Fa", value), kSuccess);
    EXPECT_EQ(value, 0xFA);
    EXPECT_EQ(hexPair("0g", value), kInvalidParameter);
    EXPECT_EQ(hexPair("g0", value), kInvalidParameter);
}

// Reads through the sensor's own mapping: PPAGE 0x3C at offset 0, 64 KB image.
class SRecordFile : public ::testing::Test {
  protected:
    static constexpr uint32_t kImageSize = 0x10000;

    // Each line gets a trailing newline. The header buffer is refilled with '?', so the header
    // only reads back as a string if the reader writes its terminating zero.
    int read(const std::vector<std::string>& lines, std::size_t headerSize = 256) {
        std::string content;
        for (const std::string& line : lines)
            content += line + "\n";
        const std::string path = dir.file("image.s19", content);
        header.assign(headerSize, '?');
        SRecordOutputs outputs;
        outputs.headerText = header.data();
        outputs.headerTextSize = header.size();
        outputs.entryOffset = &entry;
        outputs.lowestOffset = &lowest;
        outputs.highestOffset = &highest;
        const TargetDescription target = mc9s12ne64Target();
        // The target description is captured by value, so the mapping does not depend on the local
        // variable outliving the call.
        SRecordReader reader([target](uint32_t address) { return imageOffsetOf(target, address); }, log);
        return reader.read(path.c_str(), image.data(), kImageSize, outputs);
    }

    TempDir dir;
    RecordingLog log;
    // Starts as 0xFF everywhere so untouched bytes can be told apart from written ones, as the
    // image[0x0003] check relies on.
    std::vector<uint8_t> image = std::vector<uint8_t>(kImageSize, 0xFF);
    std::vector<char> header;
    uint32_t entry = 0xDEADBEEF;
    uint32_t lowest = 0;
    uint32_t highest = 0;
};

struct FileCase {
    const char* name;
    std::vector<std::string> lines;
    int result;
    const char* log;
};

TEST_F(SRecordFile, EndsWithTheCodeAndLogLineOfTheFirstProblem) {
    const std::string good = sRecord('2', 0x3C8000, {1, 2, 3, 4});
    // Replacing the last hex digit with '1', or with '0' when it is not already '0', always
    // changes the checksum.
    const std::string badChecksum = good.substr(0, good.size() - 1) + (good.back() == '0' ? '1' : '0');
    // Pages 0x3B and 0x40 and the non-paged 0x8000 are refused. 0x3FBFFF plus one more byte
    // reaches past the 64 KB image. 600 zeros after S1 are reported as a too-long line, not as an
    // invalid record.
    const FileCase cases[] = {
        {"checksum off by one on line 2",
         {sRecord('0', 0, {'h'}), badChecksum, good},
         kInvalidParameter,
         "invalid S-record (line #2)\n"},
        {"blank before the line end", {good + " "}, kInvalidParameter, "invalid S-record (line #1)\n"},
        {"S4 record", {good, "S4030000FC"}, kInvalidParameter, "invalid S-record (line #2)\n"},
        {"S5 with byte count 4", {"S504000100FA"}, kInvalidParameter, "invalid S-record (line #1)\n"},
        {"S5 with byte count 3 is skipped", {"S5030001FB", good}, kSuccess, ""},
        {"line too long",
         {"S1" + std::string(600, '0')},
         kInvalidParameter,
         "S-record line too long (line #1)\n"},
        {"page below the first page",
         {good, sRecord('2', 0x3B8000, {1})},
         kInvalidParameter,
         "data block address out of range (line #2)\n"},
        {"non-paged address",
         {sRecord('1', 0x8000, {1})},
         kInvalidParameter,
         "data block address out of range (line #1)\n"},
        {"page beyond the last page",
         {sRecord('2', 0x408000, {1})},
         kInvalidParameter,
         "data block address out of range (line #1)\n"},
        {"last byte beyond the image",
         {sRecord('2', 0x3FBFFF, {1, 2})},
         kInvalidParameter,
         "data block address out of range (line #1)\n"},
        // The end of this record maps back into page 0x3C: only the copy's own end shows it overflowing.
        {"record that wraps past the window end",
         {sRecord('2', 0x3FBFF0, std::vector<uint8_t>(32, 0x11))},
         kInvalidParameter,
         "data block address out of range (line #1)\n"},
        {"S9 at address 0 is accepted", {good, "S9030000FC"}, kSuccess, ""},
        {"S8 entry beyond the image",
         {good, sRecord('8', 0x408000, {})},
         kInvalidParameter,
         "entry address out of range (line #2)\n"},
        {"lines after the termination record are not read",
         {good, sRecord('8', 0x3FC000, {}), "garbage"},
         kSuccess,
         ""},
        {"no termination record", {good}, kSuccess, ""},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared per case, so each case expects exactly one line, or none on success.
        log.text.clear();
        EXPECT_EQ(read(c.lines), c.result);
        EXPECT_EQ(log.text, c.log);
    }
}

TEST_F(SRecordFile, LaysDataAtTheMappedOffsetsAndReportsTheRange) {
    // 0x3C8004 lands at offset 4 and 0x3D8010 at 0x4010, so consecutive pages sit 0x4000 bytes
    // apart in the image; 0x3FB7FE lands at 0xF7FE.
    ASSERT_EQ(read({sRecord('0', 0, {'v', '1', '.', '2'}), sRecord('2', 0x3D8010, {0xA1, 0xA2, 0xA3}),
                    sRecord('2', 0x3C8004, {0xB1, 0xB2}), sRecord('2', 0x3D8011, {0xC2}),
                    sRecord('2', 0x3FB7FE, {0xD1, 0xD2}), sRecord('8', 0x3FC000, {})}),
              kSuccess);
    EXPECT_STREQ(header.data(), "v1.2");
    EXPECT_EQ(image[0x4010], 0xA1);
    EXPECT_EQ(image[0x4011], 0xC2); // a later record overwrites an earlier one
    EXPECT_EQ(image[0x4012], 0xA3);
    EXPECT_EQ(image[0x0004], 0xB1);
    EXPECT_EQ(image[0xF7FF], 0xD2);
    EXPECT_EQ(image[0x0003], 0xFF);
    // Lowest and highest cover only data bytes: 0x0004 from the 0x3C8004 record and 0xF7FF from
    // the last byte of the 0x3FB7FE record; the header and entry records don't count.
    EXPECT_EQ(lowest, 0x0004u);
    EXPECT_EQ(highest, 0xF7FFu);
    // The S8 address 0x3FC000 is reported as its image offset, not as the raw address.
    EXPECT_EQ(entry, 0xC000u);
}

TEST_F(SRecordFile, TruncatesALongHeaderText) {
    // A 6-byte header buffer keeps five characters and the terminating zero.
    ASSERT_EQ(read({sRecord('0', 0, {'f', 'i', 'r', 'm', 'w', 'a', 'r', 'e', '-', '7'})}, 6), kSuccess);
    EXPECT_STREQ(header.data(), "firmw");
}

TEST_F(SRecordFile, EmptyDataRecordWritesNothing) {
    // Its last address (one below the first) lies on the page before: no range to check.
    ASSERT_EQ(read({sRecord('2', 0x3C8000, {})}), kSuccess);
    // With no data written, the reader reports lowest as the image size and highest as 0, an empty
    // range.
    EXPECT_EQ(lowest, kImageSize);
    EXPECT_EQ(highest, 0u);
}

TEST_F(SRecordFile, MissingFileGivesErrnoAndItsText) {
    // The mapping is never reached because opening fails first, and the errno value itself is
    // returned.
    SRecordReader reader([](uint32_t address) { return address; }, log);
    const std::string path = dir.path() + "/missing.s19";
    EXPECT_EQ(reader.read(path.c_str(), image.data(), kImageSize, {}), ENOENT);
    EXPECT_EQ(log.text, "unable to open " + path + " (" + std::strerror(ENOENT) + ")\n");
}

} // namespace
