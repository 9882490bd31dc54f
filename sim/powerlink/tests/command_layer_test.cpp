// The command layer of the simulated sensor: reads, writes, aborts, segmented transfers.
#include "sim_fixture.h"

namespace sim::powerlink::test {
namespace {

// One request the node refuses: its command ID, its payload and the abort code expected back.
struct RefusalCase {
    const char* what;
    std::uint8_t commandId;
    Bytes payload;
    std::uint32_t abortCode;
};

class CommandLayer : public ConnectedNode {};

TEST_F(CommandLayer, RefusedRequestsAnswerWithTheirAbortCode) {
    startOn("127.20.2");
    const RefusalCase cases[] = {
        {"object does not exist", 2, readPayload(0x3000, 0), 0x06020000},
        {"sub-index does not exist", 2, readPayload(0x1018, 9), 0x06090011},
        {"write of a read-only object", 1, writePayload(0x1000, 0, le32(1)), 0x06010002},
        {"read of a write-only object", 2, readPayload(0x210B, 0), 0x06010001},
        {"write of 2 bytes to a 4-byte object", 1, writePayload(0x2001, 0, {1, 0}), 0x06070010},
        {"write of 4 bytes to a 1-byte object", 1, writePayload(0x1F93, 3, le32(7)), 0x06070010},
        {"write above the range", 1, writePayload(0x2001, 0, le32(2)), 0x06090031},
        {"unknown command", 7, {}, 0x05040001},
    };
    // Each answer is 20 bytes: the 16-byte header, then a 4-byte abort code at offset 16. Byte 12
    // gives segment size 4, and the request's transaction ID and command ID are echoed back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto answer = client->command(0x00, c.commandId, c.payload);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->size(), 20u);
        EXPECT_EQ((*answer)[9], client->transactionId());
        EXPECT_EQ((*answer)[10], 0xC0); // response + abort
        EXPECT_EQ((*answer)[11], c.commandId);
        EXPECT_EQ((*answer)[12], 4);
        EXPECT_EQ(u32At(*answer, 16), c.abortCode);
    }
    // The abort counter rises once per refused request, eight in all.
    EXPECT_EQ(sim.counters(0).aborts, std::size(cases));
}

TEST_F(CommandLayer, WriteIsAnsweredWithoutPayloadAndReadsBack) {
    startOn("127.20.3");
    auto answer = client->write(0x2002, 0, le32(25));
    ASSERT_TRUE(answer);
    // Sixteen bytes is a header with no payload; flags 0x80 mark a response without abort.
    EXPECT_EQ(answer->size(), 16u);
    EXPECT_EQ((*answer)[10], 0x80);
    EXPECT_EQ((*answer)[11], 1);
    EXPECT_EQ(client->readU32(0x2002, 0), 25u);
    EXPECT_EQ(sim.objectU32(0, 0x2002, 0), 25u);
}

TEST_F(CommandLayer, IdentityAndDeviceNameAreServed) {
    NodeOptions options;
    options.serialNumber = 90210;
    startOn("127.20.4", options);
    // The serial number from the options is served from two objects.
    EXPECT_EQ(client->readU32(0x1018, 4), 90210u);
    EXPECT_EQ(client->readU32(0x2101, 0), 90210u);
    auto count = client->read(0x1018, 0);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->size(), 17u); // one-byte entry count
    EXPECT_EQ((*count)[16], 4);
    auto name = client->read(0x1008, 0);
    ASSERT_TRUE(name);
    EXPECT_EQ(std::string(name->begin() + 16, name->end()), "Linear Position Sensor");
}

// The 3000 bytes go out as three frames. The initiate holds the 4-byte total size and 1446 data
// bytes, the middle segment 1450, and the complete frame the last 104 (3000 − 1446 − 1450).
TEST_F(CommandLayer, LongValueIsReadInSegments) {
    startOn("127.20.5");
    Bytes big(3000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 7);
    sim.defineObject(0, 0x2200, 0, Access::ReadOnly, big);

    client->sendCommand(0x00, 2, readPayload(0x2200, 0));
    auto initiate = client->answer();
    auto segment = client->answer();
    auto complete = client->answer();
    ASSERT_TRUE(initiate && segment && complete);
    // Flags 0x90, 0xA0 and 0xB0 mark initiate, segment and complete.
    EXPECT_EQ((*initiate)[10], 0x90);
    EXPECT_EQ(initiate->size(), 16u + 1450u);
    EXPECT_EQ(u32At(*initiate, 16), 3000u);
    EXPECT_EQ((*segment)[10], 0xA0);
    EXPECT_EQ(segment->size(), 16u + 1450u);
    EXPECT_EQ((*complete)[10], 0xB0);
    // In the initiate frame the data starts at byte 20, after the size; in the other frames it
    // starts at byte 16.
    Bytes joined(initiate->begin() + 20, initiate->end());
    joined.insert(joined.end(), segment->begin() + 16, segment->end());
    joined.insert(joined.end(), complete->begin() + 16, complete->end());
    EXPECT_EQ(joined, big);
    // Each frame carries the next send number.
    EXPECT_EQ(((*segment)[5] >> 2), (((*initiate)[5] >> 2) + 1) & 0x3F);
    EXPECT_EQ(((*complete)[5] >> 2), (((*segment)[5] >> 2) + 1) & 0x3F);
}

TEST_F(CommandLayer, SegmentedWriteIsJoinedAndAnsweredOnce) {
    startOn("127.20.6");
    sim.defineObject(0, 0x2201, 0, Access::ReadWrite, {}, false, 4000);
    Bytes value(2000);
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<std::uint8_t>(i);

    // The initiate carries the total size, the object address and the first 1442 bytes. The
    // remaining 558 bytes follow in the complete segment, flagged 0x30.
    Bytes initiate = le32(2000);
    Bytes address = readPayload(0x2201, 0);
    initiate.insert(initiate.end(), address.begin(), address.end());
    initiate.insert(initiate.end(), value.begin(), value.begin() + 1442);
    client->sendCommand(0x10, 1, initiate);
    EXPECT_FALSE(client->answer(std::chrono::milliseconds(100))); // nothing until the last segment
    // One write response covers both segments, and the stored value is the joined 2000 bytes.
    auto answer = client->command(0x30, 1, Bytes(value.begin() + 1442, value.end()));
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[10], 0x80);
    EXPECT_EQ((*answer)[11], 1);
    EXPECT_EQ(sim.objectValue(0, 0x2201, 0), value);
}

// Command ID 0 gets an empty response carrying the same ID.
TEST_F(CommandLayer, NilCommandIsAnswered) {
    startOn("127.20.7");
    auto answer = client->command(0x00, 0, {});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->size(), 16u);
    EXPECT_EQ((*answer)[10], 0x80);
    EXPECT_EQ((*answer)[11], 0);
}

} // namespace
} // namespace sim::powerlink::test
