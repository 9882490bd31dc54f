// kelvarn_dll against the simulated POWERLINK position sensor, over real UDP on loopback.
#include "test_support.h"

#include "sim/powerlink_sensor.h"

namespace kelvarn_test {
namespace {

namespace sim = ::sim::powerlink;

// Fixture that adds the simulated sensor to LibraryTest. Sensor nodes are addressed by their
// position in the startNodes list, not by node id: node 17 in startNodes({16, 17}) is sensor index
// 1.
class WithSensor : public LibraryTest {
  protected:
    // Each id becomes a simulated node at 127.A.B.id in the test's own address block. A failed
    // ASSERT here leaves only this helper, not the calling test.
    void startNodes(std::initializer_list<int> ids) {
        std::vector<sim::NodeOptions> options;
        for (int id : ids)
            options.push_back(sim::NodeOptions{block.node(id)});
        const auto started = sensor.start(options);
        ASSERT_TRUE(started.ok) << started.error;
    }
    // Blocking read into a zeroed 256-byte buffer, decoded little-endian: bytes 78 56 34 12 give
    // 0x12345678. Because the buffer starts zeroed, a failed read returns 0, which the time-out
    // tests rely on. Return codes 0, 8 and 10 are all accepted here, so callers judge the outcome
    // by `result`.
    uint32_t readU32(uint8_t node, uint16_t index, uint8_t subindex, int32_t* result) {
        uint8_t buffer[256] = {};
        int32_t length = 0;
        const int32_t rc = plSdoReadBlock(node, index, subindex, KELVARN_DT_U32, buffer, &length, result);
        EXPECT_TRUE(rc == 0 || rc == 8 || rc == 10) << rc;
        // uint32_t cast on the top byte: shifting a promoted int by 24 with its high bit set would
        // overflow int.
        return buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) | (uint32_t(buffer[3]) << 24);
    }
    sim::PowerlinkSensorSim sensor;
};

// Expected values come from the simulator's own object dictionary, so the test holds whatever
// values the sensor is given.
TEST_F(WithSensor, ReadsDeviceTypeAndIdentity) {
    startNodes({5});
    int32_t result = -2;
    EXPECT_EQ(readU32(5, 0x1000, 0, &result), sensor.objectU32(0, 0x1000, 0).value());
    EXPECT_EQ(result, 0);
    for (uint8_t sub = 1; sub <= 4; ++sub) {
        EXPECT_EQ(readU32(5, 0x1018, sub, &result), sensor.objectU32(0, 0x1018, sub).value()) << int(sub);
        EXPECT_EQ(result, 0);
    }
    // Five reads over one connection show that the library keeps the connection open between
    // requests.
    EXPECT_EQ(sensor.counters(0).connectionsOpened, 1u) << "one connection serves every read";
}

TEST_F(WithSensor, ReadsAVisibleStringZeroTerminated) {
    startNodes({6});
    uint8_t buffer[256];
    // 0xEE fill means any byte the blocking read leaves alone would show up as a mismatch if
    // `length` overstated the string.
    std::memset(buffer, 0xEE, sizeof buffer);
    int32_t length = 0, result = -2;
    ASSERT_EQ(plSdoReadBlock(6, 0x1008, 0, KELVARN_DT_VS, buffer, &length, &result), 0);
    EXPECT_EQ(result, 0);
    const auto expected = sensor.objectValue(0, 0x1008, 0).value();
    ASSERT_EQ(length, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(Bytes(buffer, buffer + length), expected);
    // Through the callback the data area holds the zero-terminated string.
    int32_t seq = 0;
    // A return of 1 means the request was accepted and `seq` now holds its sequence number.
    ASSERT_EQ(plSdoRead(&seq, 6, 0x1008, 0, KELVARN_DT_VS), 1);
    waitForNewAnswerSeqNr(seq);
    ASSERT_EQ(confirmations().size(), 1u);
    // The data area is read as a C string, so it must carry a terminating zero within its 256
    // bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(confirmations()[0].data.data())),
              std::string(expected.begin(), expected.end()));
}

TEST_F(WithSensor, WritesAParameterAndReadsItBack) {
    startNodes({7});
    const uint32_t value = 42;
    int32_t seq = 0;
    ASSERT_EQ(plSdoWrite(&seq, 7, 0x2002, 0, KELVARN_DT_U32, &value), 1);
    EXPECT_EQ(waitForNewAnswerSeqNr(seq), 0);
    ASSERT_EQ(confirmations().size(), 1u);
    EXPECT_EQ(confirmations()[0].kind, Confirmation::Write);
    EXPECT_EQ(confirmations()[0].result, 0);
    EXPECT_EQ(sensor.objectU32(0, 0x2002, 0).value(), 42u);
    int32_t result = -2;
    EXPECT_EQ(readU32(7, 0x2002, 0, &result), 42u);
}

// Three rejected writes: a missing object, a read-only object, and a U16 written to a U32 object.
// Each returns KELVARN_E_TRANSFER with the sensor's abort code in `result`.
TEST_F(WithSensor, AbortCodesOfTheSensorReachTheCaller) {
    startNodes({8});
    int32_t result = 0;
    const uint32_t value = 1;
    EXPECT_EQ(plSdoWriteBlock(8, 0x3FFF, 0, KELVARN_DT_U32, &value, &result), KELVARN_E_TRANSFER);
    EXPECT_EQ(static_cast<uint32_t>(result), sim::abort_code::kObjectDoesNotExist);
    EXPECT_EQ(plSdoWriteBlock(8, 0x2003, 0, KELVARN_DT_U32, &value, &result), KELVARN_E_TRANSFER);
    EXPECT_EQ(static_cast<uint32_t>(result), sim::abort_code::kReadOnly);
    const uint16_t shortValue = 3;
    EXPECT_EQ(plSdoWriteBlock(8, 0x2002, 0, KELVARN_DT_U16, &shortValue, &result), KELVARN_E_TRANSFER);
    EXPECT_EQ(static_cast<uint32_t>(result), sim::abort_code::kLengthMismatch);
    // The sensor is told to abort reads of 0x1000 with this code. The code must reach the caller
    // unchanged through the callback.
    sensor.abortObject(0, 0x1000, 0, 0x08000022);
    int32_t seq = 0;
    ASSERT_EQ(plSdoRead(&seq, 8, 0x1000, 0, KELVARN_DT_U32), 1);
    waitForNewAnswerSeqNr(seq);
    ASSERT_EQ(confirmations().size(), 1u);
    EXPECT_EQ(confirmations()[0].kind, Confirmation::Write)
        << "an aborted read confirms as a write";
    EXPECT_EQ(confirmations()[0].result, 0x08000022);
}

// 0x1001 reads back as one byte, so a U32 read of it is too short and gives LENGTH_MISMATCH.
// 0x1000 is longer than the two bytes of a U16, so that read gives TOO_LONG.
TEST_F(WithSensor, FixedSizeReadOfAShorterValueIsALengthMismatch) {
    startNodes({9});
    int32_t result = 0;
    uint8_t buffer[256];
    int32_t length = 0;
    EXPECT_EQ(plSdoReadBlock(9, 0x1001, 0, KELVARN_DT_U32, buffer, &length, &result), KELVARN_E_TRANSFER);
    EXPECT_EQ(result, KELVARN_RESULT_LENGTH_MISMATCH);
    EXPECT_EQ(plSdoReadBlock(9, 0x1001, 0, KELVARN_DT_U8, buffer, &length, &result), 0);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(plSdoReadBlock(9, 0x1000, 0, KELVARN_DT_U16, buffer, &length, &result), KELVARN_E_TRANSFER);
    EXPECT_EQ(result, KELVARN_RESULT_TOO_LONG);
}

// The silent node never answers, so the 150 time-out must end the request through the read
// callback, with result -1. Once the node is no longer silent, the same connection answers
// normally again.
TEST_F(WithSensor, SilentNodeTimesOutThroughTheFittingCallback) {
    startNodes({10});
    sensor.setSilent(0, true);
    plSetSdoTout(10, 150);
    int32_t seq = 0;
    ASSERT_EQ(plSdoRead(&seq, 10, 0x1000, 0, KELVARN_DT_U32), 1);
    waitForNewAnswerSeqNr(seq);
    ASSERT_EQ(confirmations().size(), 1u);
    EXPECT_EQ(confirmations()[0].kind, Confirmation::Read);
    EXPECT_EQ(confirmations()[0].result, -1);
    int32_t result = 0;
    EXPECT_EQ(readU32(10, 0x1000, 0, &result), 0u);
    EXPECT_EQ(result, -1);
    sensor.setSilent(0, false);
    EXPECT_EQ(readU32(10, 0x1000, 0, &result), sensor.objectU32(0, 0x1000, 0).value());
    EXPECT_EQ(result, 0);
}

// The dropped answer costs only that one request. The next read succeeds and the open-connection
// count stays at 1.
TEST_F(WithSensor, DroppedAnswerTimesOutAndTheConnectionServesTheNextRequest) {
    startNodes({11});
    int32_t result = 0;
    readU32(11, 0x1000, 0, &result);
    ASSERT_EQ(result, 0);
    sensor.injectAnswerFault(0, {sim::AnswerFault::Drop});
    readU32(11, 0x1018, 1, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(readU32(11, 0x1018, 2, &result), sensor.objectU32(0, 0x1018, 2).value());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sensor.counters(0).connectionsOpened, 1u);
}

// A close from the sensor must end the request at once (well under 400 ms) and send no
// confirmation. The following read then succeeds again.
TEST_F(WithSensor, CloseInsteadOfTheAnswerEndsTheRequestWithoutConfirmation) {
    startNodes({12});
    sensor.injectAnswerFault(0, {sim::AnswerFault::Close});
    int32_t seq = 0;
    ASSERT_EQ(plSdoRead(&seq, 12, 0x1000, 0, KELVARN_DT_U32), 1);
    const auto start = std::chrono::steady_clock::now();
    waitForNewAnswerSeqNr(seq);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms) << "ends at the close, not by time-out";
    EXPECT_TRUE(confirmations().empty());
    int32_t result = 0;
    EXPECT_EQ(readU32(12, 0x1000, 0, &result), sensor.objectU32(0, 0x1000, 0).value());
    EXPECT_EQ(result, 0);
}

// Each malformed datagram is sent ahead of a correct answer, and the correct value must still come
// through. The captured stderr must contain the library's bad-transId message from at least one of
// the six kinds.
TEST_F(WithSensor, MalformedDatagramsBeforeTheAnswerDoNotDisturbTheRequest) {
    startNodes({13});
    const sim::Malformation kinds[] = {
        sim::Malformation::Truncated,          sim::Malformation::SegmentSizePastEnd,
        sim::Malformation::WrongMessageType,   sim::Malformation::WrongServiceId,
        sim::Malformation::StaleTransactionId, sim::Malformation::Garbage};
    testing::internal::CaptureStderr();
    for (auto kind : kinds) {
        sensor.injectAnswerFault(0, {sim::AnswerFault::MalformedBefore, kind});
        int32_t result = -2;
        EXPECT_EQ(readU32(13, 0x1018, 4, &result), sensor.objectU32(0, 0x1018, 4).value()) << int(kind);
        EXPECT_EQ(result, 0) << int(kind);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("sdoClientMsgCon: bad transId"), std::string::npos) << err;
}

// Garbage in place of the answer is not taken as the answer, so the request runs into its 200
// time-out.
TEST_F(WithSensor, MalformedDatagramInsteadOfTheAnswerEndsInTheTimeOut) {
    startNodes({14});
    plSetSdoTout(14, 200);
    sensor.injectAnswerFault(0, {sim::AnswerFault::MalformedInstead, sim::Malformation::Garbage});
    int32_t result = 0;
    readU32(14, 0x1000, 0, &result);
    EXPECT_EQ(result, -1);
}

// A 150 ms delay still fits within the time-out in force at first. After the time-out drops to
// 100, the same delay makes the read fail with -1.
TEST_F(WithSensor, SlowAnswersWithinTheTimeOutArriveAndLaterOnesTimeOut) {
    startNodes({15});
    sensor.setAnswerDelay(0, 150ms);
    int32_t result = -2;
    EXPECT_EQ(readU32(15, 0x1000, 0, &result), sensor.objectU32(0, 0x1000, 0).value());
    EXPECT_EQ(result, 0);
    plSetSdoTout(15, 100);
    readU32(15, 0x1018, 1, &result);
    EXPECT_EQ(result, -1);
}

// Node 16 is sensor index 0 and node 17 is index 1. With the default close delay, five reads share
// one connection. After plSetSdoCloseTout(0), each of the three reads opens its own connection,
// and 50 ms later none is left open.
TEST_F(WithSensor, CloseDelayDecidesWhetherConnectionsAreKept) {
    startNodes({16, 17});
    int32_t result = 0;
    for (int i = 0; i < 5; ++i)
        readU32(16, 0x1000, 0, &result);
    EXPECT_EQ(sensor.counters(0).connectionsOpened, 1u);
    plSetSdoCloseTout(0);
    for (int i = 0; i < 3; ++i) {
        readU32(17, 0x1000, 0, &result);
        EXPECT_EQ(result, 0);
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sensor.counters(1).connectionsOpened, 3u);
    EXPECT_EQ(sensor.openConnections(1), 0u);
}

// All four requests are issued before any answer is collected, so they are in flight together.
// Their sequence numbers run 1..4 in the order they were issued. Waiting in reverse order shows
// that answers are not tied to the order of the requests.
TEST_F(WithSensor, RequestsToSeveralNodesRunSideBySide) {
    startNodes({20, 21, 22, 23});
    int32_t seqs[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(plSdoRead(&seqs[i], uint8_t(20 + i), 0x1018, 4, KELVARN_DT_U32), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(seqs[i], i + 1);
    for (int i = 3; i >= 0; --i)
        EXPECT_EQ(waitForNewAnswerSeqNr(seqs[i]), 0);
    ASSERT_EQ(confirmations().size(), 4u);
    for (const auto& c : confirmations()) {
        EXPECT_EQ(c.result, 0);
        // `c.node - 20` maps node ids 20..23 back to sensor indices 0..3.
        EXPECT_EQ(u32At(c.data, 0), sensor.objectU32(c.node - 20, 0x1018, 4).value());
    }
}

// PeerServer masks send numbers to 6 bits (& 63), so 200 reads run through the 64 values three
// times. Every read must still succeed on the single connection.
TEST_F(WithSensor, LongRunOverOneConnectionWrapsTheSequenceNumbers) {
    startNodes({24});
    int32_t result = 0;
    for (int i = 0; i < 200; ++i) {
        readU32(24, 0x1000, 0, &result);
        ASSERT_EQ(result, 0) << "read " << i;
    }
    EXPECT_EQ(sensor.counters(0).connectionsOpened, 1u);
    EXPECT_EQ(sensor.counters(0).reads, 200u);
}

TEST_F(WithSensor, NmtResetThroughFormOneConfirmsThroughTheNmtCallback) {
    startNodes({25});
    int32_t seq = 0;
    // The test waits for the sequence number but allows zero or one confirmation. If one arrives,
    // it must come through the NMT callback with result 0.
    ASSERT_EQ(plSendNmtCmd(&seq, 25, 1, 0x29), 1);
    waitForNewAnswerSeqNr(seq);
    ASSERT_LE(confirmations().size(), 1u);
    if (!confirmations().empty()) {
        EXPECT_EQ(confirmations()[0].kind, Confirmation::Nmt);
        EXPECT_EQ(confirmations()[0].result, 0);
    }
    // The sensor must record exactly one served command and one reset within a second.
    EXPECT_TRUE(sensor.waitForServedCommands(0, 1, 1000ms));
    EXPECT_EQ(sensor.counters(0).resets, 1u);
    int32_t result = -2;
    // Up to five attempts, since the node may not answer right after its reset.
    for (int attempt = 0; attempt < 5 && result != 0; ++attempt)
        readU32(25, 0x1000, 0, &result);
    EXPECT_EQ(result, 0) << "the node answers again after its reset";
}

TEST_F(WithSensor, ShutdownClosesTheOpenConnections) {
    startNodes({26, 27});
    int32_t result = 0;
    readU32(26, 0x1000, 0, &result);
    readU32(27, 0x1000, 0, &result);
    EXPECT_EQ(sensor.openConnections(0) + sensor.openConnections(1), 2u);
    kelvarnShutdown();
    // Connections are seen closing from the sensor side, so the count is polled for up to one
    // second in 5 ms steps.
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (sensor.openConnections(0) + sensor.openConnections(1) > 0 &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(sensor.openConnections(0) + sensor.openConnections(1), 0u);
}

// No blocking call is used here; pumpUntilConfirmations calls checkForNewAnswer repeatedly. Each
// request's confirmation must be the newest one recorded and must carry that request's sequence
// number.
TEST_F(WithSensor, PeriodicCheckForNewAnswerServesRequestsLikeTarvexsTick) {
    startNodes({28});
    for (int i = 0; i < 20; ++i) {
        int32_t seq = 0;
        ASSERT_EQ(plSdoRead(&seq, 28, 0x6020, 1, KELVARN_DT_U32), 1);
        ASSERT_TRUE(pumpUntilConfirmations(static_cast<std::size_t>(i + 1)));
        EXPECT_EQ(confirmations().back().sequenceNumber, seq);
        EXPECT_EQ(confirmations().back().result, 0);
    }
}

} // namespace
} // namespace kelvarn_test
