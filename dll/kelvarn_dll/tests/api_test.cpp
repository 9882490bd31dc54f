// Everything over real UDP on loopback against raw-UDP peers driven by hand, with the byte
// layouts of the frames checked where the Parts give them.
#include "test_support.h"

#include <cstdio>
#include <string>

namespace kelvarn_test {
namespace {

using Api = LibraryTest;

// Copies bytes [from, to) of b; used to compare sections of a frame.
Bytes slice(const Bytes& b, std::size_t from, std::size_t to) {
    return Bytes(b.begin() + from, b.begin() + to);
}

// A refused call must leave *seq untouched (-7 survives); only an accepted request draws the next
// number.
TEST_F(Api, RefusedRequestsDrawNoNumberAndTheFirstAcceptedGetsOne) {
    int32_t seq = -7;
    // Nodes 0, 241, 253 and 255 are refused, while 254 is accepted further down.
    EXPECT_EQ(plSdoRead(&seq, 0, 0x1000, 0, KELVARN_DT_U32), KELVARN_E_NODE);
    EXPECT_EQ(plSdoRead(&seq, 241, 0x1000, 0, KELVARN_DT_U32), KELVARN_E_NODE);
    EXPECT_EQ(plSdoRead(&seq, 253, 0x1000, 0, KELVARN_DT_U32), KELVARN_E_NODE);
    EXPECT_EQ(plSdoRead(&seq, 255, 0x1000, 0, KELVARN_DT_U32), KELVARN_E_NODE);
    EXPECT_EQ(plSdoRead(&seq, 5, 0x1000, 0, KELVARN_DT_D), KELVARN_E_DATATYPE);
    EXPECT_EQ(plSdoRead(&seq, 5, 0x1000, 0, KELVARN_DT_IP + 100), KELVARN_E_DATATYPE);
    EXPECT_EQ(seq, -7);
    EXPECT_EQ(plSdoRead(&seq, 5, 0x1000, 0, KELVARN_DT_U32), KELVARN_ACCEPTED);
    EXPECT_EQ(seq, 1);
    // A second request to node 5 while its first is pending is busy and draws nothing; node 6 is
    // independent and gets 2.
    EXPECT_EQ(plSdoRead(&seq, 5, 0x1000, 0, KELVARN_DT_U32), KELVARN_E_BUSY);
    EXPECT_EQ(plSdoWrite(&seq, 5, 0x1000, 0, KELVARN_DT_U32, "abcd"), KELVARN_E_BUSY);
    EXPECT_EQ(seq, 1);
    EXPECT_EQ(plSdoRead(&seq, 6, 0x1000, 0, KELVARN_DT_U32), KELVARN_ACCEPTED);
    EXPECT_EQ(seq, 2);
    // Accepted with a null seq pointer: the drawn number is simply not reported.
    EXPECT_EQ(plSdoRead(nullptr, 254, 0x1000, 0, KELVARN_DT_U8), KELVARN_ACCEPTED);
}

TEST_F(Api, ReadOf0x1000HasTheDocumentedFramesAndDeliversTheValue) {
    PeerServer node(block, 5);
    ASSERT_TRUE(node.bound());
    int32_t seq = 0;
    ASSERT_EQ(plSdoRead(&seq, 5, 0x1000, 0, KELVARN_DT_U32), 1);

    // Each set-up step is answered by hand: the library's next frame carries in byte 4 the byte
    // the peer last sent (0x01, then 0x02), and its byte 5 advances 0x05, 0x06, 0x0A.
    auto init = node.peer().receive();
    ASSERT_TRUE(init);
    EXPECT_EQ(*init, (Bytes{6, 5, 0, 5, 0x00, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    node.send(sdoFrame(0, 0x05, 0x01));
    auto second = node.peer().receive();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (Bytes{6, 5, 0, 5, 0x01, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    node.send(sdoFrame(0, 0x06, 0x02));
    auto read = node.peer().receive();
    ASSERT_TRUE(read);
    // The read command is 20 bytes: a 9-byte header, then 11 bytes starting with the transaction
    // ID at offset 9.
    ASSERT_EQ(read->size(), 20u);
    EXPECT_EQ(slice(*read, 0, 9), (Bytes{6, 5, 0, 5, 0x02, 0x0A, 0, 0, 0}));
    EXPECT_EQ(slice(*read, 9, 20), (Bytes{0x01, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00}));

    // le32 puts the value in little-endian order; the confirmation must hand it back unchanged in
    // data.
    node.send(commandFrame(0x0A, 0x06, 0x01, 0x80, 2, le32(0x00020192)));
    ASSERT_TRUE(pumpUntilConfirmations(1));
    const Confirmation& c = confirmations()[0];
    EXPECT_EQ(c.kind, Confirmation::Read);
    // The callback reports the same number the call wrote into seq.
    EXPECT_EQ(c.sequenceNumber, seq);
    EXPECT_EQ(c.node, 5);
    EXPECT_EQ(c.index, 0x1000);
    EXPECT_EQ(c.subindex, 0);
    EXPECT_EQ(c.datatype, KELVARN_DT_U32);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(u32At(c.data, 0), 0x00020192u);
}

TEST_F(Api, U16ArrivingAsOneByteYieldsLengthMismatchWithTheByteKept) {
    PeerServer node(block, 9);
    int32_t seq = 0;
    ASSERT_EQ(plSdoRead(&seq, 9, 0x2000, 1, KELVARN_DT_U16), 1);
    ASSERT_TRUE(node.accept());
    auto cmd = node.nextCommand();
    ASSERT_TRUE(cmd);
    // A single data byte answers a 2-byte read.
    node.respond((*cmd)[9], 0x80, 2, Bytes{0x7E});
    ASSERT_TRUE(pumpUntilConfirmations(1));
    EXPECT_EQ(confirmations()[0].result, KELVARN_RESULT_LENGTH_MISMATCH);
    // The received byte is kept in data[0] and the missing byte reads as 0.
    EXPECT_EQ(confirmations()[0].data[0], 0x7E);
    EXPECT_EQ(confirmations()[0].data[1], 0);
}

TEST_F(Api, BlockingReadOfA10ByteStringIsZeroTerminated) {
    PeerServer node(block, 10);
    // The blocking read runs the rounds itself; the peer answers from a second thread.
    std::thread peerThread([&] {
        // accept() pumps the library too; here the library is inside plSdoReadBlock, so answer
        // without pumping.
        auto init = node.peer().receive(2000ms, false);
        ASSERT_TRUE(init);
        node.send(sdoFrame(0, uint8_t(((*init)[5] >> 2) << 2 | 1), 0x01));
        auto second = node.peer().receive(2000ms, false);
        ASSERT_TRUE(second);
        node.send(sdoFrame(0, uint8_t(((*second)[5] >> 2) << 2 | 2), 0x02));
        auto cmd = node.peer().receive(2000ms, false);
        ASSERT_TRUE(cmd);
        const Bytes text{'K', 'e', 'l', 'v', 'a', 'r', 'n', '-', '1', '0'};
        node.send(commandFrame(uint8_t(((*cmd)[5] >> 2) << 2 | 2), 0x06, (*cmd)[9], 0x80, 2, text));
    });
    uint8_t buffer[256];
    // Prefilled with 0xAA so that bytes written by the library can be told from untouched ones.
    std::memset(buffer, 0xAA, sizeof buffer);
    int32_t length = -1, result = -2;
    // The returned length must equal the ten characters sent.
    EXPECT_EQ(plSdoReadBlock(10, 0x1008, 0, KELVARN_DT_VS, buffer, &length, &result), KELVARN_DONE);
    peerThread.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), "Kelvarn-10");
    EXPECT_TRUE(confirmations().empty()) << "a blocking variant calls no callback";
}

TEST_F(Api, ExpeditedAnswerLongerThanTheCapacityIsAbortedAndConfirmedTooLong) {
    PeerServer node(block, 11);
    ASSERT_EQ(plSdoRead(nullptr, 11, 0x1008, 0, KELVARN_DT_VS), 1);
    ASSERT_TRUE(node.accept());
    auto cmd = node.nextCommand();
    ASSERT_TRUE(cmd);
    // 300 bytes in one answer exceed what this read can hold.
    node.respond((*cmd)[9], 0x80, 2, Bytes(300, 'x'));
    ASSERT_TRUE(pumpUntilConfirmations(1));
    EXPECT_EQ(confirmations()[0].kind, Confirmation::Read);
    EXPECT_EQ(confirmations()[0].result, KELVARN_RESULT_TOO_LONG);
    // After confirming, the library sends a 20-byte abort on the same transaction ID, with 0x40 in
    // byte 10 and a 4-byte code at offset 16.
    auto abortFrame = node.nextCommand();
    ASSERT_TRUE(abortFrame);
    ASSERT_EQ(abortFrame->size(), 20u);
    EXPECT_EQ((*abortFrame)[10], 0x40);
    EXPECT_EQ((*abortFrame)[11], 2);
    EXPECT_EQ((*abortFrame)[9], (*cmd)[9]);
    EXPECT_EQ(u32At(*abortFrame, 16), 0x05040005u);
}

TEST_F(Api, StringWritesUpTo256CharactersAreSentWhole) {
    const std::string tooLong(257, 'a');
    const std::string longest(256, 'b');
    // 257 characters are refused before any connection exists, so no number is drawn and the
    // accepted write below gets 1.
    EXPECT_EQ(plSdoWrite(nullptr, 12, 0x2001, 0, KELVARN_DT_VS, tooLong.c_str()), KELVARN_E_START);
    PeerServer node(block, 12);
    int32_t seq = 0;
    ASSERT_EQ(plSdoWrite(&seq, 12, 0x2001, 0, KELVARN_DT_VS, longest.c_str()), 1);
    EXPECT_EQ(seq, 1);
    ASSERT_TRUE(node.accept());
    auto cmd = node.nextCommand();
    ASSERT_TRUE(cmd);
    // A 20-byte header plus the 256 characters; no terminator is sent.
    ASSERT_EQ(cmd->size(), 20u + 256u);
    EXPECT_EQ((*cmd)[11], 1);
    // Bytes 12 and 13 hold a little-endian 260: the 256 characters plus the 4 bytes at offsets 16
    // to 19 that carry the index, the subindex and a zero, as the integer test below shows.
    EXPECT_EQ((*cmd)[12] | ((*cmd)[13] << 8), 260);
    EXPECT_EQ(std::string(cmd->begin() + 20, cmd->end()), longest);
    node.respond((*cmd)[9], 0x80, 1, {});
    ASSERT_TRUE(pumpUntilConfirmations(1));
    EXPECT_EQ(confirmations()[0].kind, Confirmation::Write);
    EXPECT_EQ(confirmations()[0].result, 0);
}

TEST_F(Api, IntegerWritesCarryTheSizeCodesBytes) {
    PeerServer node(block, 13);
    const int64_t value = 0x0102030405060708LL;
    ASSERT_EQ(plSdoWrite(nullptr, 13, 0x2002, 3, KELVARN_DT_I24, &value), 1);
    ASSERT_TRUE(node.accept());
    auto cmd = node.nextCommand();
    ASSERT_TRUE(cmd);
    ASSERT_EQ(cmd->size(), 23u);
    // Index 0x2002 little-endian, subindex 3, a zero, then only the three low bytes of the value
    // for the 24-bit type, least significant first.
    EXPECT_EQ(slice(*cmd, 16, 23), (Bytes{0x02, 0x20, 3, 0, 0x08, 0x07, 0x06}));
}

TEST_F(Api, CloseDelayZeroOpensAndClosesAConnectionPerRead) {
    // A close delay of 0 closes the connection right after each confirmation, so every read needs
    // a new set-up.
    EXPECT_EQ(plSetSdoCloseTout(0), 0);
    PeerServer node(block, 14);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(plSdoRead(nullptr, 14, 0x1000, 0, KELVARN_DT_U32), 1);
        ASSERT_TRUE(node.accept());
        auto cmd = node.nextCommand();
        ASSERT_TRUE(cmd);
        node.respond((*cmd)[9], 0x80, 2, le32(7));
        ASSERT_TRUE(pumpUntilConfirmations(i + 1));
        auto close = node.peer().receive();
        ASSERT_TRUE(close);
        ASSERT_EQ(close->size(), 16u);
        // The close frame has code 0 in the low two bits of bytes 4 and 5; byte 4 carries the
        // peer's own counter, and byte 5 one more than the last counter the peer received, wrapped
        // with & 63 so that 63 becomes 0.
        EXPECT_EQ((*close)[4], uint8_t(node.own() << 2 | 0));
        EXPECT_EQ((*close)[5], uint8_t(((node.received() + 1) & 63) << 2 | 0));
    }
}

TEST_F(Api, DefaultCloseDelayKeepsTheConnectionForTheNextReadThenClosesAfterOneSecond) {
    PeerServer node(block, 15);
    ASSERT_EQ(plSdoRead(nullptr, 15, 0x1000, 0, KELVARN_DT_U32), 1);
    ASSERT_TRUE(node.accept());
    auto first = node.nextCommand();
    ASSERT_TRUE(first);
    node.respond((*first)[9], 0x80, 2, le32(1));
    ASSERT_TRUE(pumpUntilConfirmations(1));
    ASSERT_EQ(plSdoRead(nullptr, 15, 0x1018, 1, KELVARN_DT_U32), 1);
    auto second = node.nextCommand(); // straight away, no set-up
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), 20u);
    EXPECT_EQ((*second)[9], uint8_t((*first)[9] + 1)) << "transaction ID incremented";
    // The counter in the upper six bits of byte 5 also advances by exactly one.
    EXPECT_EQ((*second)[5] >> 2, ((*first)[5] >> 2) + 1);
    node.respond((*second)[9], 0x80, 2, le32(2));
    ASSERT_TRUE(pumpUntilConfirmations(2));
    const auto confirmed = std::chrono::steady_clock::now();
    // The close must come, but not much before a second: 900 ms leaves room for the rounding of
    // the 50 ms tick.
    auto close = node.peer().receive(3000ms);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->size(), 16u);
    EXPECT_EQ((*close)[5] & 3, 0);
    const auto after = std::chrono::steady_clock::now() - confirmed;
    EXPECT_GE(after, 900ms);
}

TEST_F(Api, SettingsRefuseWhatTheyMust) {
    // The same rules as the transport's setNetwork: a nonzero host byte, then 255 in the second
    // octet, then in the third, are each refused.
    EXPECT_EQ(plSetNetwork(0xC0A86401), KELVARN_E_ARGUMENT);
    EXPECT_EQ(plSetNetwork(0xC0FF6400), KELVARN_E_ARGUMENT);
    EXPECT_EQ(plSetNetwork(0xC0A8FF00), KELVARN_E_ARGUMENT);
    // Slots 4 and 0 with a null function are both refused.
    EXPECT_EQ(plRegConFunc(4, nullptr), KELVARN_E_ARGUMENT);
    EXPECT_EQ(plRegConFunc(0, nullptr), KELVARN_E_ARGUMENT);
    // The time-out can be set while the node is idle, but not once a request to it is pending.
    EXPECT_EQ(plSetSdoTout(16, 100), KELVARN_ACCEPTED);
    ASSERT_EQ(plSdoRead(nullptr, 16, 0x1000, 0, KELVARN_DT_U32), 1);
    EXPECT_EQ(plSetSdoTout(16, 100), KELVARN_E_NODE_BUSY);
}

TEST_F(Api, WaitOnSequenceNumbers) {
    // A number never handed out is refused at once rather than waited on.
    EXPECT_EQ(waitForNewAnswerSeqNr(12345), KELVARN_E_NO_SEQNR);
    PeerServer node(block, 17);
    int32_t seq = 0;
    ASSERT_EQ(plSdoRead(&seq, 17, 0x1000, 0, KELVARN_DT_U32), 1);
    ASSERT_TRUE(node.accept());
    auto cmd = node.nextCommand();
    ASSERT_TRUE(cmd);
    node.respond((*cmd)[9], 0x80, 2, le32(3));
    EXPECT_EQ(waitForNewAnswerSeqNr(seq), KELVARN_DONE);
    ASSERT_EQ(confirmations().size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    // Waiting again on a finished number returns DONE without blocking.
    EXPECT_EQ(waitForNewAnswerSeqNr(seq), KELVARN_DONE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
    // seq + 1 has not been drawn yet, so it is unknown.
    EXPECT_EQ(waitForNewAnswerSeqNr(seq + 1), KELVARN_E_NO_SEQNR);
}

TEST_F(Api, CommandTimeOutAbortsAndConfirmsMinusOneThroughTheReadCallback) {
    PeerServer node(block, 18);
    ASSERT_EQ(plSdoRead(nullptr, 18, 0x1000, 0, KELVARN_DT_U32), 1);
    ASSERT_TRUE(node.accept());
    auto cmd = node.nextCommand();
    ASSERT_TRUE(cmd);
    const auto sent = std::chrono::steady_clock::now();
    // Blocks until node 18's request ends; the peer never answers the command, so it ends by the
    // command time-out.
    waitForNewAnswerNode(18);
    const auto waited = std::chrono::steady_clock::now() - sent;
    ASSERT_EQ(confirmations().size(), 1u);
    EXPECT_EQ(confirmations()[0].kind, Confirmation::Read);
    EXPECT_EQ(confirmations()[0].result, -1);
    // Bounds on the default time-out, wide enough for tick rounding and a loaded machine.
    EXPECT_GE(waited, 400ms);
    EXPECT_LT(waited, 1500ms);
    auto abortFrame = node.nextCommand();
    ASSERT_TRUE(abortFrame);
    // The same abort layout as in the too-long case, but with a different code.
    EXPECT_EQ((*abortFrame)[10], 0x40);
    EXPECT_EQ(u32At(*abortFrame, 16), 0x05040000u);
}

TEST_F(Api, WriteTimeOutConfirmsThroughTheWriteCallback) {
    PeerServer node(block, 19);
    // A shorter time-out so the test waits about 200 rather than the default.
    plSetSdoTout(19, 200);
    const uint32_t v = 5;
    ASSERT_EQ(plSdoWrite(nullptr, 19, 0x2000, 0, KELVARN_DT_U32, &v), 1);
    ASSERT_TRUE(node.accept());
    waitForNewAnswerNode(19);
    ASSERT_EQ(confirmations().size(), 1u);
    EXPECT_EQ(confirmations()[0].kind, Confirmation::Write);
    EXPECT_EQ(confirmations()[0].result, -1);
}

TEST_F(Api, SetUpTimeOutConfirmsThroughTheCallbackOfTheCommand) {
    // Bound at node 20's address but never answering, so even the connection set-up times out.
    UdpPeer silent(block.node(20));
    plSetSdoTout(20, 100);
    ASSERT_EQ(plSdoRead(nullptr, 20, 0x1000, 0, KELVARN_DT_U32), 1);
    waitForNewAnswerNode(20);
    const uint32_t v = 1;
    ASSERT_EQ(plSdoWrite(nullptr, 20, 0x1000, 0, KELVARN_DT_U32, &v), 1);
    waitForNewAnswerNode(20);
    // An NMT command of form 1 goes through the same set-up, so it times out the same way.
    ASSERT_EQ(plSendNmtCmd(nullptr, 20, 1, 0x28), 1);
    waitForNewAnswerNode(20);
    ASSERT_EQ(confirmations().size(), 3u);
    EXPECT_EQ(confirmations()[0].kind, Confirmation::Read);
    EXPECT_EQ(confirmations()[1].kind, Confirmation::Write);
    EXPECT_EQ(confirmations()[2].kind, Confirmation::Nmt);
    for (const auto& c : confirmations())
        EXPECT_EQ(c.result, -1);
    int32_t result = 0;
    // The blocking variant reports the time-out in its return value and -1 in result.
    EXPECT_EQ(plSdoWriteBlock(20, 0x1000, 0, KELVARN_DT_U32, &v, &result), KELVARN_E_TIMEOUT);
    EXPECT_EQ(result, -1);
}

TEST_F(Api, AbortOfAReadArrivesThroughTheWriteCallback) {
    PeerServer node(block, 21);
    ASSERT_EQ(plSdoRead(nullptr, 21, 0x3000, 0, KELVARN_DT_U32), 1);
    ASSERT_TRUE(node.accept());
    auto cmd = node.nextCommand();
    ASSERT_TRUE(cmd);
    // 0xC0 marks an abort whose 4-byte payload is the code; it reaches the write callback even
    // though the request was a read.
    node.respond((*cmd)[9], 0xC0, 2, le32(0x06020000));
    ASSERT_TRUE(pumpUntilConfirmations(1));
    EXPECT_EQ(confirmations()[0].kind, Confirmation::Write);
    EXPECT_EQ(confirmations()[0].result, 0x06020000);
    // And a blocking read of an aborted object returns 8 with the code.
    std::thread answer([&] {
        auto c2 = node.peer().receive(2000ms, false);
        ASSERT_TRUE(c2);
        node.respond((*c2)[9], 0xC0, 2, le32(0x06010001));
    });
    uint8_t buffer[256];
    int32_t length = 0, result = 0;
    // A blocking read of an aborted object returns E_TRANSFER, with the abort code in result.
    EXPECT_EQ(plSdoReadBlock(21, 0x3000, 0, KELVARN_DT_U32, buffer, &length, &result), KELVARN_E_TRANSFER);
    answer.join();
    EXPECT_EQ(result, 0x06010001);
}

TEST_F(Api, StaleTransactionIdPrintsTheLineAndChangesNothing) {
    PeerServer node(block, 22);
    ASSERT_EQ(plSdoRead(nullptr, 22, 0x1000, 0, KELVARN_DT_U32), 1);
    ASSERT_TRUE(node.accept());
    auto cmd = node.nextCommand();
    ASSERT_TRUE(cmd);
    const uint8_t tid = (*cmd)[9];
    testing::internal::CaptureStderr();
    // An answer carrying a transaction ID 5 past the expected one.
    node.respond(uint8_t(tid + 5), 0x80, 2, le32(9));
    for (int i = 0; i < 50; ++i) {
        checkForNewAnswer();
        std::this_thread::sleep_for(1ms);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    char expected[64];
    std::snprintf(expected, sizeof expected, "sdoClientMsgCon: bad transId %x %x\n", tid + 5, tid);
    // rfind(expected, 0) == 0 checks that stderr begins with the line, which holds the received ID
    // and then the expected one, in hexadecimal.
    EXPECT_EQ(err.rfind(expected, 0), 0u) << err;
    EXPECT_TRUE(confirmations().empty());
    // The request survived the stale answer: the correct ID now completes it normally.
    node.respond(tid, 0x80, 2, le32(9));
    ASSERT_TRUE(pumpUntilConfirmations(1));
    EXPECT_EQ(confirmations()[0].result, 0);
    EXPECT_EQ(u32At(confirmations()[0].data, 0), 9u);
}

TEST_F(Api, CloseByTheNodeEndsTheRequestWithoutConfirmation) {
    PeerServer node(block, 23);
    std::thread peerThread([&] {
        auto init = node.peer().receive(2000ms, false);
        ASSERT_TRUE(init);
        node.send(sdoFrame(0, 0x05, 0x01));
        auto second = node.peer().receive(2000ms, false);
        ASSERT_TRUE(second);
        node.send(sdoFrame(0, 0x06, 0x02));
        auto cmd = node.peer().receive(2000ms, false);
        ASSERT_TRUE(cmd);
        node.send(sdoFrame(0, 0x0A, 0x04)); // send code 0: close
    });
    uint8_t buffer[256];
    int32_t length = 0, result = 0;
    // A close from the node mid-request ends the blocking read as a time-out, with no callback.
    EXPECT_EQ(plSdoReadBlock(23, 0x1000, 0, KELVARN_DT_U32, buffer, &length, &result), KELVARN_E_TIMEOUT);
    peerThread.join();
    EXPECT_TRUE(confirmations().empty());
    // The next request opens a new connection.
    ASSERT_EQ(plSdoRead(nullptr, 23, 0x1000, 0, KELVARN_DT_U32), 1);
    auto init = node.peer().receive();
    ASSERT_TRUE(init);
    // 0x05 is again the first set-up byte, as in the first read test, so a new connection is being
    // opened.
    EXPECT_EQ((*init)[5], 0x05);
}

TEST_F(Api, DatagramsFromOutsideTheNetworkAndMalformedOnesAreDroppedWithoutEffect) {
    PeerServer node(block, 24);
    ASSERT_EQ(plSdoRead(nullptr, 24, 0x1000, 0, KELVARN_DT_U32), 1);
    ASSERT_TRUE(node.accept());
    auto cmd = node.nextCommand();
    ASSERT_TRUE(cmd);
    const uint8_t tid = (*cmd)[9];
    const uint8_t rb = node.receiveByte();
    // The peer's next counter, wrapped mod 64, in the upper six bits with code 2 in the low two.
    const uint8_t sb = uint8_t(((node.own() + 1) & 63) << 2 | 2);
    // A perfect answer, but from 127.A.255.24: another network.
    UdpPeer stranger("127." + std::to_string(block.a) + ".255.24");
    ASSERT_TRUE(stranger.bound());
    // Dropped by the transport's network filter, since the third octet differs, before any
    // protocol check.
    stranger.sendTo(block.library(), commandFrame(rb, sb, tid, 0x80, 2, le32(0xBAD)));
    Bytes truncated = commandFrame(rb, sb, tid, 0x80, 2, le32(0xBAD));
    // Cut to 10 bytes, shorter than any command frame here.
    truncated.resize(10);
    node.send(truncated);
    Bytes pastEnd = commandFrame(rb, sb, tid, 0x80, 2, le32(0xBAD));
    // Byte 12 now claims more payload than the datagram holds.
    pastEnd[12] = 40;
    node.send(pastEnd);
    // An abort (0xC0) that carries no code bytes.
    Bytes abortWithoutCode = commandFrame(rb, sb, tid, 0xC0, 2, {});
    node.send(abortWithoutCode);
    Bytes wrongType = commandFrame(rb, sb, tid, 0x80, 2, le32(0xBAD));
    // Bytes 0 and 3 get values other than the 6 and 5 that every library frame in these tests
    // carries.
    wrongType[0] = 7;
    node.send(wrongType);
    Bytes wrongService = commandFrame(rb, sb, tid, 0x80, 2, le32(0xBAD));
    wrongService[3] = 4;
    node.send(wrongService);
    // Forty rounds give the library time to process every bad datagram.
    for (int i = 0; i < 40; ++i) {
        checkForNewAnswer();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(confirmations().empty());
    // The valid answer still completes the request, showing that none of the bad ones changed its
    // state.
    node.respond(tid, 0x80, 2, le32(0x600D));
    ASSERT_TRUE(pumpUntilConfirmations(1));
    EXPECT_EQ(confirmations()[0].result, 0);
    EXPECT_EQ(u32At(confirmations()[0].data, 0), 0x600Du);
}

TEST_F(Api, AfterABlockingReadANonBlockingReadConfirmsThroughTheCallback) {
    PeerServer node(block, 25);
    std::thread peerThread([&] {
        auto init = node.peer().receive(2000ms, false);
        ASSERT_TRUE(init);
        node.send(sdoFrame(0, 0x05, 0x01));
        ASSERT_TRUE(node.peer().receive(2000ms, false));
        node.send(sdoFrame(0, 0x06, 0x02));
        auto cmd = node.peer().receive(2000ms, false);
        ASSERT_TRUE(cmd);
        node.send(commandFrame(0x0A, 0x06, (*cmd)[9], 0x80, 2, le32(11)));
    });
    uint8_t buffer[256];
    int32_t length = 0, result = -5;
    // Success returns 0 and fills buffer and length; no callback fires for a blocking call.
    EXPECT_EQ(plSdoReadBlock(25, 0x1000, 0, KELVARN_DT_U32, buffer, &length, &result), 0);
    peerThread.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(buffer[0], 11);
    EXPECT_TRUE(confirmations().empty());
    int32_t seq = 0;
    // The connection is still open after the blocking read, so the command arrives without a
    // set-up.
    ASSERT_EQ(plSdoRead(&seq, 25, 0x1000, 0, KELVARN_DT_U32), 1);
    auto cmd = node.peer().receive();
    ASSERT_TRUE(cmd);
    node.send(commandFrame(uint8_t(((*cmd)[5] >> 2) << 2 | 2), 0x0A, (*cmd)[9], 0x80, 2, le32(12)));
    ASSERT_TRUE(pumpUntilConfirmations(1));
    EXPECT_EQ(confirmations()[0].kind, Confirmation::Read);
    EXPECT_EQ(confirmations()[0].sequenceNumber, seq);
    EXPECT_EQ(confirmations()[0].data[0], 12);
}

TEST_F(Api, NmtFormOneIsAnSdoWriteOf0x1F9EConfirmedThroughTheNmtCallback) {
    PeerServer node(block, 26);
    // Form 1 with 0x21, form 0 with 0x26, node 0, and form 2 are each refused.
    EXPECT_EQ(plSendNmtCmd(nullptr, 5, 1, 0x21), KELVARN_E_ARGUMENT);
    EXPECT_EQ(plSendNmtCmd(nullptr, 5, 0, 0x26), KELVARN_E_ARGUMENT);
    EXPECT_EQ(plSendNmtCmd(nullptr, 0, 1, 0x28), KELVARN_E_ARGUMENT);
    EXPECT_EQ(plSendNmtCmd(nullptr, 26, 2, 0x28), KELVARN_E_ARGUMENT);
    int32_t seq = 0;
    ASSERT_EQ(plSendNmtCmd(&seq, 26, 1, 0x29), 1);
    EXPECT_EQ(seq, 1);
    ASSERT_TRUE(node.accept());
    auto cmd = node.nextCommand();
    ASSERT_TRUE(cmd);
    // The 20-byte command frame plus one data byte, the NMT command itself.
    ASSERT_EQ(cmd->size(), 21u);
    // Offsets 16 and 17 hold 0x1F9E little-endian, and the last byte is the caller's command 0x29.
    EXPECT_EQ(slice(*cmd, 9, 21), (Bytes{1, 0x00, 1, 5, 0, 0, 0, 0x9E, 0x1F, 0, 0, 0x29}));
    node.respond((*cmd)[9], 0x80, 1, {});
    ASSERT_TRUE(pumpUntilConfirmations(1));
    EXPECT_EQ(confirmations()[0].kind, Confirmation::Nmt);
    EXPECT_EQ(confirmations()[0].sequenceNumber, seq);
    EXPECT_EQ(confirmations()[0].node, 26);
    EXPECT_EQ(confirmations()[0].result, 0);
}

TEST_F(Api, NmtFormZeroSendsTheRequestFrameToNode240WithTheCallersCommand) {
    UdpPeer managingNode(block.node(240));
    ASSERT_TRUE(managingNode.bound());
    int32_t seq = 99;
    // Form 0 finishes at once with DONE and sets seq to 0 instead of drawing a number.
    EXPECT_EQ(plSendNmtCmd(&seq, 27, 0, 0x22), KELVARN_DONE);
    EXPECT_EQ(seq, 0);
    auto frame = managingNode.receive();
    ASSERT_TRUE(frame);
    // A request frame to node 240, with the command in byte 4 and the target node in byte 5.
    EXPECT_EQ(*frame, (Bytes{6, 240, 0, 3, 0x22, 27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    int32_t result = 77;
    const auto start = std::chrono::steady_clock::now();
    // Node 255 is accepted for form 0, and the blocking variant returns without waiting for any
    // answer.
    EXPECT_EQ(plSendNmtCmdBlock(255, 0, 0x2B, &result), KELVARN_DONE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    frame = managingNode.receive();
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)[4], 0x2B);
    EXPECT_EQ((*frame)[5], 255);
    EXPECT_TRUE(confirmations().empty());
    // A sequence number is drawn only by form 1.
    int32_t next = 0;
    ASSERT_EQ(plSdoRead(&next, 27, 0x1000, 0, KELVARN_DT_U32), 1);
    EXPECT_EQ(next, 1);
}

TEST_F(Api, ShutdownClosesOpenConnections) {
    PeerServer node(block, 28);
    ASSERT_EQ(plSdoRead(nullptr, 28, 0x1000, 0, KELVARN_DT_U32), 1);
    ASSERT_TRUE(node.accept());
    auto cmd = node.nextCommand();
    ASSERT_TRUE(cmd);
    node.respond((*cmd)[9], 0x80, 2, le32(1));
    ASSERT_TRUE(pumpUntilConfirmations(1));
    // Shutdown sends a close (code 0) on the connection that the close delay is still holding
    // open.
    kelvarnShutdown();
    auto close = node.peer().receive(500ms, false);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->size(), 16u);
    EXPECT_EQ((*close)[5] & 3, 0);
}

TEST_F(Api, RemoteClientReadsTheLocalObjectDictionary) {
    UdpPeer client(block.node(30));
    // Here the library acts as server: the peer starts the set-up and the library answers it.
    client.sendTo(block.library(), sdoFrame(0, 0x00, 0x05));
    auto answer = client.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (Bytes{6, 30, 0, 5, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    client.sendTo(block.library(), sdoFrame(0, 0x01, 0x06));
    answer = client.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[4], 0x06);
    EXPECT_EQ((*answer)[5], 0x02);
    // A read of 0x1F9A with transaction ID 7; the answer echoes the ID, carries 0x80 in byte 10,
    // and returns the text from offset 16 on.
    client.sendTo(block.library(), commandFrame(0x02, 0x0A, 7, 0x00, 2, Bytes{0x9A, 0x1F, 0, 0}));
    answer = client.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[9], 7);
    EXPECT_EQ((*answer)[10], 0x80);
    EXPECT_EQ(std::string(answer->begin() + 16, answer->end()), "Halvex's Linux EPL example");
    // A write to 0x1F8C is answered with an abort (0xC0) whose code sits at offset 16.
    client.sendTo(block.library(), commandFrame(0x06, 0x0E, 8, 0x00, 1, Bytes{0x8C, 0x1F, 0, 0, 0x1D}));
    answer = client.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[10], 0xC0);
    EXPECT_EQ(u32At(*answer, 16), 0x06010002u) << "0x1F8C is read-only";
}

TEST(ApiInit, BindFailureEndsTheProcessWithTheMessage) {
    const AddressBlock block = AddressBlock::forCurrentTest();
    // Takes the library's address and port first, so the library's bind fails.
    UdpPeer squatter(block.library());
    ASSERT_TRUE(squatter.bound());
    ::setenv("KELVARN_BIND_ADDRESS", block.library().c_str(), 1);
    // EXPECT_EXIT runs kelvarnInit in a child process, which must print the message and exit with
    // code 1.
    EXPECT_EXIT(kelvarnInit(), testing::ExitedWithCode(1), "error initEPL ret [0-9]+");
}

TEST(ApiInit, RequestsBeforeInitialisationCannotStart) {
    // Before kelvarnInit, requests return E_START and no sequence number exists to wait on.
    EXPECT_EQ(plSdoRead(nullptr, 5, 0x1000, 0, KELVARN_DT_U32), KELVARN_E_START);
    EXPECT_EQ(plSendNmtCmd(nullptr, 5, 0, 0x21), KELVARN_E_START);
    EXPECT_EQ(waitForNewAnswerSeqNr(1), KELVARN_E_NO_SEQNR);
}

} // namespace
} // namespace kelvarn_test
