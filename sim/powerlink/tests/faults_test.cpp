// Fault injection of the simulated sensor, and what it does with frames that make no sense.
#include "sim_fixture.h"

#include <thread>

namespace sim::powerlink::test {
namespace {

using Ms = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

class Faults : public ConnectedNode {};

// The write is applied even though its answer is dropped. The client times out, yet the object
// holds 33.
TEST_F(Faults, DroppedAnswerIsCarriedOutButNotAnswered) {
    startOn("127.21.1");
    sim.injectAnswerFault(0, {AnswerFault::Drop});
    EXPECT_FALSE(client->command(0x00, 1, writePayload(0x2002, 0, le32(33)), Ms(200)));
    EXPECT_EQ(sim.objectU32(0, 0x2002, 0), 33u);
    EXPECT_EQ(client->readU32(0x2002, 0), 33u) << "the next command is answered again";
}

TEST_F(Faults, DelayedAnswersArriveLate) {
    startOn("127.21.2");
    sim.setAnswerDelay(0, Ms(150));
    const auto sent = Clock::now();
    EXPECT_TRUE(client->readU32(0x1000, 0));
    // At least 140 ms must pass for a 150 ms delay. Setting the delay back to 0 gives immediate
    // answers again.
    EXPECT_GE(Clock::now() - sent, Ms(140));
    sim.setAnswerDelay(0, Ms(0));
    EXPECT_TRUE(client->readU32(0x1000, 0));
}

TEST_F(Faults, NodeFallsSilentAfterTheChosenNumberOfCommands) {
    startOn("127.21.15");
    // Two commands are answered and the third is not. setSilent(false) also clears the remaining
    // count, and the client connects anew before reading again.
    sim.silenceAfter(0, 2);
    EXPECT_TRUE(client->readU32(0x1000, 0));
    EXPECT_TRUE(client->readU32(0x2002, 0));
    EXPECT_FALSE(client->command(0x00, 2, readPayload(0x1000, 0), Ms(150))) << "silent from the third";
    sim.setSilent(0, false);
    ASSERT_TRUE(client->connect());
    EXPECT_TRUE(client->readU32(0x1000, 0));
}

TEST_F(Faults, OneObjectAnswersLateTheOthersAtOnce) {
    startOn("127.21.16");
    sim.delayObject(0, 0x2002, 0, Ms(300));
    // The delayed read of 0x2002 misses a 100 ms wait, but its answer, value 10, still arrives. An
    // undelayed object is then answered at once.
    EXPECT_FALSE(client->command(0x00, 2, readPayload(0x2002, 0), Ms(100))) << "not within 100 ms";
    auto late = client->answer();
    ASSERT_TRUE(late) << "but later";
    EXPECT_EQ(u32At(*late, 16), 10u);
    EXPECT_EQ(client->readU32(0x1000, 0), 0x00020196u);
}

// Silence covers connection set-up too, so a second client for node 5 cannot connect. The received
// counter still reaches 3 or more.
TEST_F(Faults, SilentNodeAnswersNothingNotEvenConnectionSetUp) {
    startOn("127.21.3");
    sim.setSilent(0, true);
    EXPECT_FALSE(client->command(0x00, 2, readPayload(0x1000, 0), Ms(150)));
    SdoClient another(*socket, nodeAddress(5), 5);
    EXPECT_FALSE(another.connect());
    EXPECT_GE(sim.counters(0).datagramsReceived, 3u) << "it still hears them";
    sim.setSilent(0, false);
    ASSERT_TRUE(client->connect());
    EXPECT_TRUE(client->readU32(0x1000, 0));
}

// The answer is replaced by a 16-byte close frame with connection code 0 in both sequence bytes,
// and the node keeps no connection.
TEST_F(Faults, CloseInsteadOfAnswerEndsTheConnection) {
    startOn("127.21.4");
    sim.injectAnswerFault(0, {AnswerFault::Close});
    auto close = client->read(0x1000, 0);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->size(), 16u);
    EXPECT_EQ((*close)[4] & 3, 0);
    EXPECT_EQ((*close)[5] & 3, 0);
    EXPECT_EQ(sim.openConnections(0), 0u);
    // A frame on the closed connection is answered with another close.
    auto again = client->read(0x1000, 0);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)[5] & 3, 0);
    // A fresh set-up makes reads work again.
    ASSERT_TRUE(client->connect());
    EXPECT_TRUE(client->readU32(0x1000, 0));
}

TEST_F(Faults, MalformedDatagramsGoOutBeforeOrInsteadOfTheAnswer) {
    startOn("127.21.5");
    struct Case {
        Malformation kind;
        std::size_t length;
        std::size_t offset;
        std::uint8_t value;
    };
    // Each case gives the expected length of the bad datagram and, except for Garbage, the value
    // of one byte at the given offset.
    const Case cases[] = {
        {Malformation::Truncated, 10, 0, 6},      {Malformation::WrongMessageType, 20, 0, 7},
        {Malformation::WrongServiceId, 20, 3, 4}, {Malformation::SegmentSizePastEnd, 20, 12, 104},
        {Malformation::Garbage, 40, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // One MalformedBefore fault is used up by one command: the bad datagram comes first, then
        // the real answer to the same read.
        sim.injectAnswerFault(0, {AnswerFault::MalformedBefore, c.kind});
        client->sendCommand(0x00, 2, readPayload(0x1000, 0));
        auto bad = socket->receive();
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->size(), c.length);
        if (c.kind != Malformation::Garbage) {
            EXPECT_EQ((*bad)[c.offset], c.value);
        }
        auto good = client->answer();
        ASSERT_TRUE(good);
        EXPECT_EQ(u32At(*good, 16), 0x00020196u);
    }
    // MalformedInstead sends only the bad datagram, and no answer follows within 150 ms.
    sim.injectAnswerFault(0, {AnswerFault::MalformedInstead, Malformation::Truncated});
    client->sendCommand(0x00, 2, readPayload(0x1000, 0));
    EXPECT_TRUE(socket->receive());
    EXPECT_FALSE(socket->receive(Ms(150)));
}

TEST_F(Faults, StaleTransactionIdComesAsAFrameOfItsOwn) {
    startOn("127.21.6");
    sim.injectAnswerFault(0, {AnswerFault::MalformedBefore, Malformation::StaleTransactionId});
    auto stale = client->read(0x1000, 0);
    ASSERT_TRUE(stale);
    // The stale frame carries the transaction ID one below the client's. The real answer carries
    // the next send number, so the stale frame uses up a number of its own.
    EXPECT_EQ((*stale)[9], static_cast<std::uint8_t>(client->transactionId() - 1));
    auto good = client->answer();
    ASSERT_TRUE(good);
    EXPECT_EQ((*good)[9], client->transactionId());
    EXPECT_EQ((*good)[5] >> 2, ((*stale)[5] >> 2) + 1);
}

TEST_F(Faults, AbortedObjectAnswersWithTheChosenCodeUntilCleared) {
    startOn("127.21.7");
    // Reads of 0x6020/1 are answered with the chosen abort code until it is cleared; after that
    // they succeed.
    sim.abortObject(0, 0x6020, 1, 0x06060000);
    auto read = client->read(0x6020, 1);
    ASSERT_TRUE(read);
    EXPECT_EQ(SdoClient::abortCodeOf(*read), 0x06060000u);
    sim.clearAbortObject(0, 0x6020, 1);
    EXPECT_TRUE(client->readU32(0x6020, 1));
}

TEST_F(Faults, DroppedDatagramsIncludeConnectionSetUp) {
    startOn("127.21.8");
    // The one dropped datagram is the set-up frame of the first connect, so that attempt fails and
    // the second succeeds.
    sim.dropDatagrams(0, 1);
    SdoClient another(*socket, nodeAddress(5), 5);
    EXPECT_FALSE(another.connect());
    EXPECT_TRUE(another.connect());
}

TEST_F(Faults, SendDatagramCarriesAnyBytesFromTheNodesAddress) {
    startOn("127.21.9");
    const Bytes bytes = {1, 2, 3, 250};
    // The bytes go out unchanged from the node's own address. For a node index with no node,
    // sendDatagram returns false.
    ASSERT_TRUE(sim.sendDatagram(0, "127.21.9.254", socket->port(), bytes));
    std::string from;
    EXPECT_EQ(socket->receive(Ms(1000), &from), bytes);
    EXPECT_EQ(from, nodeAddress(5));
    EXPECT_FALSE(sim.sendDatagram(3, "127.21.9.254", socket->port(), bytes)) << "no such node";
}

TEST_F(Faults, NonsenseIsIgnoredAndServingGoesOn) {
    startOn("127.21.10");
    const Bytes nonsense[] = {
        {},                                                        // empty
        {6, 5, 0, 5, 0x0A},                                        // shorter than a header
        commandFrame(5, 0x02, 0x0A, 9, 0, 2, {0x00}),              // then cut below
        sdoFrame(6, 0x00, 0x05),                                   // addressed to node 6
        {7, 5, 0, 5, 0x00, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // not an asynchronous send
        {6, 5, 0, 3, 0x21, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // NMT request, not SDO
    };
    // Six datagrams are ignored: the segment-size variant of nonsense[2] plus the five other
    // entries, since the loop skips nonsense[2] itself. None is answered, and serving goes on
    // afterwards.
    const auto before = sim.counters(0).datagramsIgnored;
    Bytes pastEnd = nonsense[2];
    pastEnd[12] = 200; // segment size beyond the datagram
    socket->sendTo(nodeAddress(5), pastEnd);
    for (const auto& n : nonsense)
        if (&n != &nonsense[2]) socket->sendTo(nodeAddress(5), n);
    EXPECT_FALSE(socket->receive(Ms(150)));
    EXPECT_EQ(sim.counters(0).datagramsIgnored - before, 6u);
    EXPECT_TRUE(client->readU32(0x1000, 0));
}

TEST_F(Faults, LostFramesAreAskedForAgainAndRepeatedOnRequest) {
    startOn("127.21.11");
    // Skip a send number: the node asks for a repeat (receive code 3) and serves nothing.
    const std::uint8_t received = client->receivedNumber();
    const std::uint8_t skipped = static_cast<std::uint8_t>(client->ownNumber() + 2);
    socket->sendTo(nodeAddress(5), commandFrame(5, SdoClient::seq(received, 2), SdoClient::seq(skipped, 2),
                                                50, 0, 2, readPayload(0x1000, 0)));
    auto repeatRequest = socket->receive();
    ASSERT_TRUE(repeatRequest);
    EXPECT_EQ(repeatRequest->size(), 16u);
    EXPECT_EQ((*repeatRequest)[4], SdoClient::seq(client->ownNumber(), 3));

    // An answer the client missed comes again on its repeat request.
    auto answer = client->read(0x1018, 1);
    ASSERT_TRUE(answer);
    // Receive code 3 from the client makes the node resend its unacknowledged frames, here the
    // earlier answer byte for byte.
    socket->sendTo(nodeAddress(5),
                   sdoFrame(5, SdoClient::seq(received, 3), SdoClient::seq(client->ownNumber(), 2)));
    auto repeated = socket->receive();
    ASSERT_TRUE(repeated);
    EXPECT_EQ(*repeated, *answer);

    // A repeated request frame is not served twice.
    const auto served = sim.counters(0).reads;
    // This frame reuses the last request's send number, so the node takes it as a duplicate, sends
    // nothing and leaves the read counter unchanged.
    socket->sendTo(nodeAddress(5), commandFrame(5, SdoClient::seq(client->receivedNumber(), 2),
                                                SdoClient::seq(client->ownNumber(), 2),
                                                client->transactionId(), 0, 2, readPayload(0x1018, 1)));
    EXPECT_FALSE(socket->receive(Ms(150)));
    EXPECT_EQ(sim.counters(0).reads, served);
}

TEST_F(Faults, IdleConnectionIsDroppedAfterTheSequenceTimeOut) {
    startOn("127.21.13");
    // After 0x1300 is set to 100, the loop polls for up to about one second for the node to drop
    // the connection.
    ASSERT_TRUE(sim.setObjectU32(0, 0x1300, 0, 100));
    EXPECT_EQ(sim.openConnections(0), 1u);
    for (int i = 0; i < 100 && sim.openConnections(0) > 0; ++i)
        std::this_thread::sleep_for(Ms(10));
    EXPECT_EQ(sim.openConnections(0), 0u);
    auto answer = client->read(0x1000, 0);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[5] & 3, 0) << "told that there is no connection";
}

TEST_F(Faults, ServedCommandsCanBeAwaitedAndInspected) {
    startOn("127.21.14");
    // The write is awaited through the simulator, not the client. The served record shows kind
    // Write, index 0x2005, value 9 and no abort, and the last received datagram is the 24-byte
    // request.
    client->sendCommand(0x00, 1, writePayload(0x2005, 0, le32(9)));
    ASSERT_TRUE(sim.waitForServedCommands(0, 1, Ms(2000)));
    auto served = sim.servedCommands(0);
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].kind, ServedCommand::Kind::Write);
    EXPECT_EQ(served[0].index, 0x2005);
    EXPECT_EQ(served[0].value, le32(9));
    EXPECT_EQ(served[0].abortCode, 0u);
    auto frames = sim.receivedDatagrams(0);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().size(), 24u);
    // Only one command was served, so waiting for two times out.
    EXPECT_FALSE(sim.waitForServedCommands(0, 2, Ms(50)));
}

TEST(SimulatorLog, ServedCommandsAreLogged) {
    PowerlinkSensorSim sim;
    std::mutex mutex;
    std::vector<std::string> lines;
    // The lines vector is shared with the log callback, so every access takes the mutex, both here
    // and after stop().
    sim.setLog([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    });
    ASSERT_TRUE(sim.start({NodeOptions{"127.21.12.5"}}).ok);
    RawClient socket("127.21.12.254");
    SdoClient client(socket, "127.21.12.5", 5);
    ASSERT_TRUE(client.connect());
    // Reading the missing object 0x3000 gives an abort, and the log must record it with its code
    // and reason.
    ASSERT_TRUE(client.read(0x3000, 0));
    sim.stop();
    std::lock_guard<std::mutex> lock(mutex);
    bool found = false;
    for (const auto& line : lines)
        found |=
            line.find("node 5: read 0x3000/0: abort 0x06020000 (object does not exist") != std::string::npos;
    EXPECT_TRUE(found);
}

} // namespace
} // namespace sim::powerlink::test
