// What makes the simulated node a position sensor: live values, write lock, EEPROM store, resets
// and the software node address.
#include "sim_fixture.h"

#include <thread>

namespace sim::powerlink::test {
namespace {

using Ms = std::chrono::milliseconds;

// Each test passes its own address block to startOn, so nodes and client sockets of different
// tests never share an address.
class SensorBehaviour : public ConnectedNode {};

TEST_F(SensorBehaviour, PositionsAndVelocitiesMoveAlongTheRod) {
    NodeOptions options;
    options.magnets = 4;
    startOn("127.20.10", options);
    std::int32_t first[4], later[4];
    // value() throws when a read is refused or unanswered, which fails the test at that read.
    for (std::uint8_t m = 1; m <= 4; ++m)
        first[m - 1] = static_cast<std::int32_t>(client->readU32(0x6020, m).value());
    // Gives the simulated motion time to move every magnet, so each second reading differs from
    // the first.
    std::this_thread::sleep_for(Ms(200));
    for (std::uint8_t m = 1; m <= 4; ++m)
        later[m - 1] = static_cast<std::int32_t>(client->readU32(0x6020, m).value());
    for (int m = 0; m < 4; ++m) {
        EXPECT_NE(first[m], later[m]) << "magnet " << m + 1;
        EXPECT_GE(later[m], 0);
        EXPECT_LE(later[m], 1000000);
        if (m > 0) {
            // Positions must rise strictly with magnet number.
            EXPECT_GT(later[m], later[m - 1]) << "magnets keep their order";
        }
    }
    auto velocity = static_cast<std::int32_t>(client->readU32(0x6030, 1).value());
    EXPECT_NE(velocity, 0);
    EXPECT_LT(std::abs(velocity), 1000000); // under 1 m/s
}

TEST_F(SensorBehaviour, HeldMagnetsReadExactlyWithDirectionAndOffset) {
    startOn("127.20.11"); // one magnet
    // Freezes magnet 1 at 123456 with the rest at 0, so readings are exact and velocity reads 0.
    sim.holdMagnets(0, {123456, 0, 0, 0});
    EXPECT_EQ(client->readU32(0x6020, 1), 123456u);
    EXPECT_EQ(client->readU32(0x6030, 1), 0u);
    EXPECT_EQ(client->readU32(0x6020, 2), 0u) << "no second magnet on the rod";

    ASSERT_TRUE(client->write(0x2001, 0, le32(1))); // direction reversed: measured from the far end
    // Reversed direction gives 1000000 - 123456 = 876544.
    EXPECT_EQ(client->readU32(0x6020, 1), 1000000u - 123456u);
    ASSERT_TRUE(client->write(0x2001, 0, le32(0)));
    ASSERT_TRUE(client->write(0x2008, 0, le32(10))); // 10 micron resolution
    // At 10-micron resolution, 123456 reads as 123450, the lower multiple of 10.
    EXPECT_EQ(client->readU32(0x6020, 1), 123450u);
}

TEST_F(SensorBehaviour, FactoryWritesNeedTheWriteEnableCode) {
    startOn("127.20.12");
    // A locked write is still answered, so the answer is checked for its abort code rather than
    // its absence; reading 0x2114 as 0 shows the lock.
    auto locked = client->write(0x2101, 0, le32(555));
    ASSERT_TRUE(locked);
    EXPECT_EQ(SdoClient::abortCodeOf(*locked), 0x08000022u);
    EXPECT_EQ(client->readU32(0x2114, 0), 0u);

    // A wrong code is refused with a different abort code than the locked write.
    auto wrongCode = client->write(0x2114, 0, le32(0x12345678));
    ASSERT_TRUE(wrongCode);
    EXPECT_EQ(SdoClient::abortCodeOf(*wrongCode), 0x06090030u);

    auto enable = client->write(0x2114, 0, le32(0x5A4B5121));
    ASSERT_TRUE(enable);
    EXPECT_EQ(SdoClient::abortCodeOf(*enable), 0u);
    // After the right code, 0x2114 reads 1, and the earlier refused factory write now goes
    // through.
    EXPECT_EQ(client->readU32(0x2114, 0), 1u);
    auto unlocked = client->write(0x2101, 0, le32(555));
    ASSERT_TRUE(unlocked);
    EXPECT_EQ(SdoClient::abortCodeOf(*unlocked), 0u);
    EXPECT_EQ(client->readU32(0x2101, 0), 555u);

    // The user's own settings never need the code.
    ASSERT_TRUE(client->write(0x2114, 0, le32(0)));
    // 0x210E is written with the lock set again by the write above.
    auto setting = client->write(0x210E, 0, le32(0x0001));
    ASSERT_TRUE(setting);
    EXPECT_EQ(SdoClient::abortCodeOf(*setting), 0u);
}

TEST_F(SensorBehaviour, StoreTakesOnlyTheSaveSignatureAndSurvivesAResetNode) {
    startOn("127.20.13");
    ASSERT_TRUE(client->write(0x2002, 0, le32(42)));
    // On both subindices, a four-byte value other than the signature gets one abort code and a
    // two-byte value gets another; neither counts as a store.
    for (std::uint8_t sub : {3, 4}) {
        auto wrong = client->write(0x1010, sub, le32(0x65766174));
        ASSERT_TRUE(wrong);
        EXPECT_EQ(SdoClient::abortCodeOf(*wrong), 0x08000020u);
        auto shortValue = client->write(0x1010, sub, {0x73, 0x61});
        ASSERT_TRUE(shortValue);
        EXPECT_EQ(SdoClient::abortCodeOf(*shortValue), 0x06070010u);
    }
    EXPECT_EQ(sim.counters(0).stores, 0u);
    // The stored copy still holds 10 while the live value is already 42.
    EXPECT_EQ(sim.storedU32(0, 0x2002, 0), 10u);

    // After the signature, the stored copy takes the live value 42.
    auto store = client->write(0x1010, 3, {'s', 'a', 'v', 'e'});
    ASSERT_TRUE(store);
    EXPECT_EQ(SdoClient::abortCodeOf(*store), 0u);
    EXPECT_EQ(sim.storedU32(0, 0x2002, 0), 42u);

    ASSERT_TRUE(client->write(0x2002, 0, le32(77))); // not stored
    ASSERT_TRUE(client->write(0x1F9E, 0, {0x28}));   // reset node
    auto close = client->answer();                   // the node closes the connection as it resets
    ASSERT_TRUE(close);
    // Send code 0 in the close frame ends the connection, so the client must connect again.
    EXPECT_EQ((*close)[5] & 3, 0);
    ASSERT_TRUE(client->connect());
    // The stored 42 comes back after the reset, not the unstored 77.
    EXPECT_EQ(client->readU32(0x2002, 0), 42u);
}

TEST_F(SensorBehaviour, StoreIsAnsweredWhenTheEepromIsWritten) {
    NodeOptions options;
    // With a 200 ms store, the answer must wait for the write to finish.
    options.storeDuration = Ms(200);
    startOn("127.20.23", options);
    const auto sent = std::chrono::steady_clock::now();
    // sendCommand instead of command, so the test sets both waits itself.
    client->sendCommand(0x00, 1, writePayload(0x1010, 3, le32(0x65766173)));
    // Nothing may arrive in the first 100 ms, and the answer must come only later.
    EXPECT_FALSE(client->answer(Ms(100)));
    auto answer = client->answer(Ms(1000));
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[10], 0x80);
    // Allows 10 ms of slack against the 200 ms store time.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, Ms(190));
}

TEST_F(SensorBehaviour, SoftwareAddressTakesEffectAtResetCommunication) {
    startOn("127.20.14");
    // The new id is accepted but not applied yet; reads at node 5 still work until the reset.
    auto write = client->write(0x1F93, 3, {7});
    ASSERT_TRUE(write);
    EXPECT_EQ(SdoClient::abortCodeOf(*write), 0u);
    EXPECT_TRUE(client->readU32(0x1000, 0)) << "still node 5 before the reset";

    // Reset communication as the setup program sends it: a one-byte write of 0x29 to 0x1F9E.
    auto reset = client->write(0x1F9E, 0, {0x29});
    ASSERT_TRUE(reset);
    // The reset write is first answered as a plain 16-byte response from the old node.
    EXPECT_EQ(reset->size(), 16u);
    EXPECT_EQ((*reset)[10], 0x80);
    std::string from;
    // Reads from the raw socket, because only receive reports the sender's address.
    auto close = socket->receive(Ms(1000), &from);
    ASSERT_TRUE(close);
    EXPECT_EQ(from, nodeAddress(5)) << "the close comes from the old address";
    EXPECT_EQ((*close)[4] & 3, 0);
    EXPECT_EQ((*close)[5] & 3, 0);
    EXPECT_EQ((*close)[5] >> 2, ((*reset)[5] >> 2) + 1) << "numbered as the next frame";

    EXPECT_EQ(sim.nodeId(0), 7);
    EXPECT_EQ(sim.address(0), nodeAddress(7));
    // A new SdoClient is needed because the node at the new address starts its own connection.
    SdoClient moved(*socket, nodeAddress(7), 7);
    ASSERT_TRUE(moved.connect());
    auto id = moved.read(0x1F93, 1);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->back(), 7);

    SdoClient old(*socket, nodeAddress(5), 5);
    // With nobody at the old address, connect's first receive times out after 1 s and returns
    // false.
    EXPECT_FALSE(old.connect()) << "nobody answers at the old address";
}

TEST_F(SensorBehaviour, AddressSwitchesKeepTheNodeWhereItIs) {
    NodeOptions options;
    options.hardwareAddressSwitches = true;
    startOn("127.20.15", options);
    // Bit 1 of 0x2007 shows the hardware switches are set.
    EXPECT_EQ(client->readU32(0x2007, 0).value() & 0x2, 0x2u);
    ASSERT_TRUE(client->write(0x1F93, 3, {9}));
    ASSERT_TRUE(client->write(0x1F9E, 0, {0x29}));
    // With switches set, reset communication leaves the node at .5, and the old connection still
    // gets its close.
    EXPECT_EQ(sim.address(0), nodeAddress(5));
    ASSERT_TRUE(client->answer()); // close
    ASSERT_TRUE(client->connect());
    EXPECT_TRUE(client->readU32(0x1000, 0));
}

TEST_F(SensorBehaviour, ResetCommandsAreCheckedAndNodeAddressRangeToo) {
    startOn("127.20.16");
    // 0x26 is not an accepted reset command.
    auto bad = client->write(0x1F9E, 0, {0x26});
    ASSERT_TRUE(bad);
    EXPECT_EQ(SdoClient::abortCodeOf(*bad), 0x06090030u);
    auto zero = client->write(0x1F93, 3, {0});
    ASSERT_TRUE(zero);
    // Id 0 and id 240 each get their own abort code.
    EXPECT_EQ(SdoClient::abortCodeOf(*zero), 0x06090032u);
    auto high = client->write(0x1F93, 3, {240});
    ASSERT_TRUE(high);
    EXPECT_EQ(SdoClient::abortCodeOf(*high), 0x06090031u);
    auto readBack = client->read(0x1F9E, 0);
    ASSERT_TRUE(readBack);
    // Reading 0x1F9E back gives 0xFF.
    EXPECT_EQ(readBack->back(), 0xFF);
}

// Two nodes in one simulator share one client socket. Each SdoClient keeps its own sequence state,
// and each node counts only its own reads; connect frames do not count.
TEST(SensorNodes, SeveralNodesServeTheirOwnAddresses) {
    PowerlinkSensorSim sim;
    NodeOptions a{"127.20.17.5"}, b{"127.20.17.6"};
    b.serialNumber = 1234;
    ASSERT_TRUE(sim.start({a, b}).ok);
    RawClient socket("127.20.17.254");
    SdoClient first(socket, "127.20.17.5", 5), second(socket, "127.20.17.6", 6);
    ASSERT_TRUE(first.connect());
    ASSERT_TRUE(second.connect());
    // Node a keeps the default serial number 4711; node b uses the 1234 set in its options.
    EXPECT_EQ(first.readU32(0x1018, 4), 4711u);
    EXPECT_EQ(second.readU32(0x1018, 4), 1234u);
    EXPECT_EQ(sim.counters(0).reads, 1u);
    EXPECT_EQ(sim.counters(1).reads, 1u);
}

TEST(SensorNodes, ManagingNodeCarriesOutNmtRequestFrames) {
    PowerlinkSensorSim sim;
    SimulatorOptions options;
    options.managingNodeAddress = "127.20.19.240";
    ASSERT_TRUE(sim.start({NodeOptions{"127.20.19.5"}, NodeOptions{"127.20.19.6"}}, options).ok);
    // The id 8 is set directly in node 0's object, so a later reset communication moves node 0 to
    // .8.
    ASSERT_TRUE(sim.setObjectValue(0, 0x1F93, 3, {8}));
    RawClient socket("127.20.19.254");
    // Request frames are 18 bytes, with 240 in byte 1, 3 in byte 3, the command at byte 4 and the
    // target at byte 5.
    auto nmtRequest = [](std::uint8_t command, std::uint8_t target) {
        Bytes f(18, 0);
        f[0] = 6;
        f[1] = 240;
        f[3] = 3;
        f[4] = command;
        f[5] = target;
        return f;
    };
    socket.sendTo("127.20.19.240", nmtRequest(0x22, 6));   // stop node 6
    socket.sendTo("127.20.19.240", nmtRequest(0x29, 5));   // reset communication of node 5
    socket.sendTo("127.20.19.240", {1, 2, 3});             // not a frame
    socket.sendTo("127.20.19.240", nmtRequest(0x2A, 255)); // reset configuration of all
    // Waits up to about 1 s for node 1's reset, which only the last request brings about.
    for (int i = 0; i < 100 && sim.counters(1).resets == 0; ++i)
        std::this_thread::sleep_for(Ms(10));

    // All four datagrams are logged, the malformed one too.
    EXPECT_EQ(sim.nmtRequests().size(), 4u);
    EXPECT_EQ(sim.address(0), "127.20.19.8");
    // Node 0 resets twice, from its own reset communication and from the request for all nodes;
    // node 1 is reset once after being stopped.
    EXPECT_EQ(sim.counters(0).resets, 2u);
    EXPECT_EQ(sim.counters(1).resets, 1u);
    EXPECT_EQ(sim.objectValue(1, 0x1F8C, 0), Bytes{0xFD}) << "a reset leaves the stopped state";
}

// An address that a running simulator holds cannot be bound again. An address ending in .240, a
// malformed address and a second start on a running simulator are refused too.
TEST(SensorNodes, StartRefusesBadAddressesAndAddressesInUse) {
    PowerlinkSensorSim first;
    ASSERT_TRUE(first.start({NodeOptions{"127.20.18.5"}}).ok);
    PowerlinkSensorSim second;
    EXPECT_FALSE(second.start({NodeOptions{"127.20.18.5"}}).ok);
    EXPECT_FALSE(second.start({NodeOptions{"127.20.18.240"}}).ok);
    EXPECT_FALSE(second.start({NodeOptions{"not-an-address"}}).ok);
    EXPECT_FALSE(first.start({NodeOptions{"127.20.18.6"}}).ok) << "runs already";
    first.stop();
    // A second stop() is allowed.
    first.stop();
    EXPECT_TRUE(second.start({NodeOptions{"127.20.18.5"}}).ok) << "the address is free after stop()";
}

} // namespace
} // namespace sim::powerlink::test
