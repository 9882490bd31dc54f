// Tolvar through its exports, against the simulated instrument bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tolvar.h"
#include "usb_sim/simulated_bus_file.h"

namespace {

// Each test owns a fresh SimulatedBusFile, through which it describes the bus that the export then
// walks.
class TolvarTest : public ::testing::Test {
  protected:
    // Records pre-filled with junk, so that preparation and untouched records both show.
    std::vector<VxlInstrumentRecord> junkRecords(size_t n) {
        std::vector<VxlInstrumentRecord> records(n);
        // Every byte is 0x5A, so an untouched int32 field reads 0x5A5A5A5A, which the capacity
        // test checks.
        std::memset(records.data(), 0x5A, n * sizeof(VxlInstrumentRecord));
        return records;
    }

    usb_sim::SimulatedBusFile bus;
};

// Matches exactly the state prepare() gives a record; the byte loop asserts, so a bad reserved
// byte stops the check at the first failure.
void expectPrepared(const VxlInstrumentRecord& record) {
    EXPECT_EQ(record.vendorId, 0x1649);
    EXPECT_EQ(record.productId, 0x0101);
    EXPECT_STREQ(record.manufacturer, "");
    EXPECT_STREQ(record.product, "");
    EXPECT_STREQ(record.serialNumber, "");
    EXPECT_STREQ(record.devicePath, "");
    EXPECT_EQ(record.status, 5);
    for (uint8_t byte : record.reserved)
        ASSERT_EQ(byte, 0xFF);
}

// These offsets fix the packed record that callers share: 256 bytes per string field (264 - 8) and
// 1024 reserved bytes (2056 - 1032).
TEST(TolvarRecord, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(offsetof(VxlInstrumentRecord, vendorId), 4u);
    EXPECT_EQ(offsetof(VxlInstrumentRecord, manufacturer), 8u);
    EXPECT_EQ(offsetof(VxlInstrumentRecord, product), 264u);
    EXPECT_EQ(offsetof(VxlInstrumentRecord, serialNumber), 520u);
    EXPECT_EQ(offsetof(VxlInstrumentRecord, devicePath), 776u);
    EXPECT_EQ(offsetof(VxlInstrumentRecord, reserved), 1032u);
    EXPECT_EQ(offsetof(VxlInstrumentRecord, status), 2056u);
    EXPECT_EQ(offsetof(VxlProgrammingResult, text), 16u);
}

// With nothing described, the call still succeeds with count 0, and all four junk records come
// back prepared.
TEST_F(TolvarTest, NoInstrumentGivesCountZeroAndPreparedRecords) {
    auto records = junkRecords(4);
    int32_t count = -1;
    ASSERT_EQ(TOLVAR_GetDevicesConnected(records.data(), 4, &count), 1);
    EXPECT_EQ(count, 0);
    for (const auto& record : records)
        expectPrepared(record);
}

// Of four described devices, the other vendor's fails the ID check and the unplugged one is
// absent, so count is 2. The held instrument is walked and counted, but no driver device with its
// serial is opened, so it keeps status 5 and an empty path. The free one gets status 0 and the
// driver path.
TEST_F(TolvarTest, FreeInstrumentIsOpenedAndHeldOneKeepsStatusFive) {
    bus.describe("serial=1001; manufacturer=Vexel Instruments; product=Vexel USB BDM\n"
                 "serial=9; vendor=0x1234; product_id=0x5678\n" // another vendor's device
                 "serial=1002; product=Busy BDM; held=1\n"
                 "serial=1003; plugged=0\n");
    auto records = junkRecords(8);
    int32_t count = 0;
    ASSERT_EQ(TOLVAR_GetDevicesConnected(records.data(), 8, &count), 1);
    ASSERT_EQ(count, 2);

    EXPECT_STREQ(records[0].serialNumber, "1001");
    EXPECT_STREQ(records[0].manufacturer, "Vexel Instruments");
    EXPECT_STREQ(records[0].product, "Vexel USB BDM");
    EXPECT_STREQ(records[0].devicePath, "vxldrv01-0");
    EXPECT_EQ(records[0].status, 0);

    EXPECT_STREQ(records[1].serialNumber, "1002");
    EXPECT_STREQ(records[1].product, "Busy BDM");
    EXPECT_STREQ(records[1].devicePath, "");
    EXPECT_EQ(records[1].status, 5);

    for (size_t i = 2; i < records.size(); ++i)
        expectPrepared(records[i]);
}

// The language read from descriptor 0, here 0x0407, is the one used for the string requests.
TEST_F(TolvarTest, StringsAreReadInTheDevicesFirstLanguage) {
    bus.describe("serial=77; manufacturer=Hersteller; language=0x0407\n");
    auto records = junkRecords(1);
    int32_t count = 0;
    ASSERT_EQ(TOLVAR_GetDevicesConnected(records.data(), 1, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(records[0].manufacturer, "Hersteller");
    EXPECT_STREQ(records[0].serialNumber, "77");
}

// Five instruments and capacity 3: the count covers all five, and the first three are filled and
// opened. Record 3, outside the capacity, keeps its junk, since neither preparation nor filling
// goes past `capacity`.
TEST_F(TolvarTest, MoreInstrumentsThanCapacityAreAllCountedButOnlyCapacityFilled) {
    std::string description;
    for (int serial = 1; serial <= 5; ++serial)
        description += "serial=" + std::to_string(serial) + "\n";
    bus.describe(description);
    auto records = junkRecords(4);
    int32_t count = 0;
    ASSERT_EQ(TOLVAR_GetDevicesConnected(records.data(), 3, &count), 1);
    EXPECT_EQ(count, 5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(records[i].serialNumber, std::to_string(i + 1).c_str());
        EXPECT_EQ(records[i].status, 0);
    }
    const VxlInstrumentRecord& beyond = records[3];
    EXPECT_EQ(beyond.status, 0x5A5A5A5A) << "a record past the capacity was written";
}

// Either null argument makes the call fail before the bus is touched.
TEST_F(TolvarTest, MissingArgumentsFail) {
    VxlInstrumentRecord record;
    int32_t count = 0;
    EXPECT_EQ(TOLVAR_GetDevicesConnected(nullptr, 1, &count), 0);
    EXPECT_EQ(TOLVAR_GetDevicesConnected(&record, 1, nullptr), 0);
}

TEST_F(TolvarTest, UnreadableBusFailsWithTheUsbCommunicationText) {
    // The variable names a file that does not exist, so the call fails and the error begins with
    // the USB communication text; the returned length is the text length plus its NUL.
    setenv("VXL_SIMULATED_BUS", (bus.directory() + "/missing.txt").c_str(), 1);
    VxlInstrumentRecord record;
    int32_t count = 0;
    EXPECT_EQ(TOLVAR_GetDevicesConnected(&record, 1, &count), 0);
    char text[TOLVAR_ERROR_TEXT_SIZE] = {};
    const int32_t length = TOLVAR_GetError(text);
    EXPECT_EQ(length, int32_t(std::strlen(text) + 1));
    EXPECT_EQ(
        std::string(text).rfind("USB communication error. Make sure that the USB cable is connected", 0), 0u)
        << text;
}

// Checks both the return value and the exact text written.
TEST(TolvarVersion, NamesLibraryAndVersion) {
    char text[TOLVAR_VERSION_TEXT_SIZE] = {};
    EXPECT_EQ(TOLVAR_GetVersion(text), 1);
    EXPECT_STREQ(text, "Tolvar.dll=v. 1.02");
}

} // namespace
