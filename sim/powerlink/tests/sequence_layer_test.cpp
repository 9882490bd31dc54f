// The sequence layer of the simulated sensor, over real UDP on loopback.
#include "sim_fixture.h"

#include <gtest/gtest.h>

namespace sim::powerlink::test {
namespace {

using Ms = std::chrono::milliseconds;

// Takes at most n bytes, so a short frame gives a shorter vector and a failed comparison instead
// of a read past its end.
Bytes head(const Bytes& frame, std::size_t n) {
    return Bytes(frame.begin(), frame.begin() + std::min(n, frame.size()));
}

TEST(SequenceLayer, ConnectionSetUpAndFirstReadHaveTheDocumentedBytes) {
    PowerlinkSensorSim sim;
    ASSERT_TRUE(sim.start({NodeOptions{"127.20.1.5"}}).ok);
    RawClient client("127.20.1.254");
    ASSERT_TRUE(client.bound());

    // Send byte 0x05 is seq(1, 1). The node echoes it as its receive byte and sends 0x01, which is
    // its number 0 with code 1.
    client.sendTo("127.20.1.5", sdoFrame(5, 0x00, 0x05));
    auto init = client.receive();
    ASSERT_TRUE(init);
    EXPECT_EQ(*init, (Bytes{6, 0, 5, 5, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Acknowledges the node's 0 with code 1 and sends number 1 with code 2 (0x06). The node
    // answers with 0x06 and 0x02.
    client.sendTo("127.20.1.5", sdoFrame(5, 0x01, 0x06));
    auto connected = client.receive();
    ASSERT_TRUE(connected);
    EXPECT_EQ(*connected, (Bytes{6, 0, 5, 5, 0x06, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Send byte 0x0A is seq(2, 2). The answer acknowledges it and sends 0x06, the node's number 1
    // with code 2, with length byte 4 for the four value bytes.
    client.sendTo("127.20.1.5", commandFrame(5, 0x02, 0x0A, 1, 0x00, 2, readPayload(0x1000, 0)));
    auto answer = client.receive();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 20u);
    EXPECT_EQ(head(*answer, 16), (Bytes{6, 0, 5, 5, 0x0A, 0x06, 0, 0, 0, 1, 0x80, 2, 4, 0, 0, 0}));
    EXPECT_EQ(u32At(*answer, 16), sim.objectU32(0, 0x1000, 0).value());
}

class SequenceNumbers : public ConnectedNode {};

TEST_F(SequenceNumbers, SendNumbersWrapFrom63To0) {
    startOn("127.20.20");
    std::vector<int> numbers;
    // 70 reads run past 64, so the wrap is seen. The node's numbers start at 1 because connect
    // used 0, and read 63 gets (63 + 1) % 64 = 0.
    for (int i = 0; i < 70; ++i) {
        auto answer = client->read(0x1000, 0);
        ASSERT_TRUE(answer) << "read " << i;
        numbers.push_back((*answer)[5] >> 2);
    }
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(numbers[i], (i + 1) % 64) << i;
}

TEST_F(SequenceNumbers, AcknowledgeRequestForTheLastFrameIsAcknowledged) {
    startOn("127.20.21");
    auto answer = client->read(0x1000, 0);
    ASSERT_TRUE(answer);
    // The client's last frame again, now asking for an acknowledge (send code 3).
    socket->sendTo(nodeAddress(5), sdoFrame(5, SdoClient::seq(client->receivedNumber(), 2),
                                            SdoClient::seq(client->ownNumber(), 3)));
    auto ack = socket->receive();
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->size(), 16u);
    EXPECT_EQ((*ack)[4], SdoClient::seq(client->ownNumber(), 2));
    EXPECT_EQ((*ack)[5], SdoClient::seq(client->receivedNumber(), 2)) << "no new send number";
}

TEST_F(SequenceNumbers, FullHistoryWaitsForAcknowledges) {
    startOn("127.20.22");
    // A 20000-byte value needs 14 frames. With a history of 10, only 9 can be unacknowledged, so
    // the node stops after 9.
    sim.defineObject(0, 0x2202, 0, Access::ReadOnly, Bytes(20000, 0x5A)); // 14 frames
    client->sendCommand(0x00, 2, readPayload(0x2202, 0));
    std::vector<Bytes> frames;
    while (auto f = client->answer(std::chrono::milliseconds(200)))
        frames.push_back(*f);
    ASSERT_EQ(frames.size(), 9u) << "a history of 10 holds 9 unacknowledged frames";
    EXPECT_EQ(frames.back()[5] & 3, 3) << "the last asks for an acknowledge";

    // Acknowledge all: the rest follows.
    socket->sendTo(nodeAddress(5), sdoFrame(5, SdoClient::seq(client->receivedNumber(), 2),
                                            SdoClient::seq(client->ownNumber(), 2)));
    std::size_t total = 0;
    for (const auto& f : frames)
        total += f.size() - 16;
    while (auto f = client->answer(std::chrono::milliseconds(200))) {
        total += f->size() - 16;
        frames.push_back(*f);
    }
    ASSERT_EQ(frames.size(), 14u);
    // The last frame carries 0xB0 in byte 10.
    EXPECT_EQ(frames.back()[10], 0xB0);
    // The data bytes of all frames add up to the value plus the four length bytes that the first
    // frame carries.
    EXPECT_EQ(total, 20000u + 4u); // the value and the initiate's total length
}

} // namespace
} // namespace sim::powerlink::test
