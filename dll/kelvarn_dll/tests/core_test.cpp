// The library's layers through its internal hooks: frames go to a recording hook instead of a
// socket and answers are injected into the receive path, so timing and byte layouts are exact.
#include "kelvarn_dll.h"
#include "kelvarn_internal.h"
#include "network_namespace_fixture.h"
#include "platform/process.h"
#include "sdo_tables.h"
#include "timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kelvarn;
using Bytes = std::vector<uint8_t>;

struct Sent {
    uint32_t address;
    Bytes bytes;
};
// Every frame the library sends, in send order; tests read back() as the latest frame, so a test
// that pushes into it changes what the helpers answer.
std::vector<Sent> g_sent;
// Hook installed by SetUp in place of the socket send; it copies the bytes so each record stands
// on its own, whatever becomes of the library's buffer afterwards.
void record(uint32_t address, const uint8_t* bytes, std::size_t length, void*) {
    g_sent.push_back({address, Bytes(bytes, bytes + length)});
}

// One confirmation from a registered callback; kind tells which of the three callbacks produced
// it, and data is filled for reads only.
struct Con {
    int kind; // 1 read, 2 write, 3 nmt
    int32_t seq;
    uint8_t node;
    int32_t result;
    Bytes data;
};
// Every confirmation in the order the callbacks ran; cleared in SetUp.
std::vector<Con> g_cons;
// Read confirmation: copies a fixed 256 bytes from data, so tests can read the value as a number
// at offset 0 or as a zero-terminated string.
void onRead(int32_t seq, uint8_t node, uint16_t, uint8_t, int32_t, int32_t result, const uint8_t* data) {
    g_cons.push_back({1, seq, node, result, Bytes(data, data + 256)});
}
// Write and NMT confirmations carry no data, only sequence number, node and result.
void onWrite(int32_t seq, uint8_t node, uint16_t, uint8_t, int32_t, int32_t result) {
    g_cons.push_back({2, seq, node, result, {}});
}
void onNmt(int32_t seq, uint8_t node, int32_t result) {
    g_cons.push_back({3, seq, node, result, {}});
}

constexpr uint32_t kNet = 0x7F0C0000; // 127.12.0.x: never on the wire, the hook takes every frame

// Builds a datagram: a 16-byte header with the payload after it. Byte 4 carries rb (the number
// acknowledged, shifted left by 2, with a 2-bit code) and byte 5 carries sb (the own send number
// and code, laid out the same way). Byte 9 is the transaction id, 10 the flags, 11 the command,
// and 12-13 the payload length little-endian. Example: a 4-byte payload gives f[12]=4, f[13]=0 and
// a 20-byte frame whose payload starts at offset 16.
Bytes frame(uint8_t rb, uint8_t sb, uint8_t tid = 0, uint8_t flags = 0, uint8_t cmd = 0,
            const Bytes& payload = {}) {
    Bytes f(16, 0);
    f[0] = 6;
    f[3] = 5;
    f[4] = rb;
    f[5] = sb;
    f[9] = tid;
    f[10] = flags;
    f[11] = cmd;
    f[12] = uint8_t(payload.size());
    f[13] = uint8_t(payload.size() >> 8);
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}
// Little-endian bytes of v: 0x11223344 gives 44 33 22 11.
Bytes le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
// Reads four little-endian bytes at offset at; the top byte is widened to uint32_t before the
// 24-bit shift, so a byte of 0x80 or more does not shift into the sign bit of an int.
uint32_t u32At(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// Fixture that resets the library through its internal hooks before each test, so no connection,
// timer or frame from an earlier test is left over.
class Core : public ::testing::Test {
  public:
    void SetUp() override {
        // Routes every send to record with a null context pointer, which record ignores as its
        // fourth argument.
        internal::resetForTest(&record, nullptr);
        // Cleared explicitly so an observer installed by one test is not called in the next.
        internal::setTimerObserver(nullptr);
        g_sent.clear();
        g_cons.clear();
        // Every node address is built from this prefix; the hook takes the frames, so nothing
        // leaves the host.
        plSetNetwork(kNet);
        // The three callbacks have different signatures and are stored through the one
        // KelvarnConFunc type; slots 1, 2 and 3 match Con::kind.
        plRegConFunc(1, reinterpret_cast<KelvarnConFunc>(&onRead));
        plRegConFunc(2, reinterpret_cast<KelvarnConFunc>(&onWrite));
        plRegConFunc(3, reinterpret_cast<KelvarnConFunc>(&onNmt));
    }
    // Delivers f as if it came from node, with the node as fourth octet of the sender address; any
    // answer shows up in g_sent before inject returns, which the helpers below rely on.
    void inject(uint8_t node, const Bytes& f) { internal::injectDatagram(kNet | node, f.data(), f.size()); }
    // Simulates n host rounds, one tick added and one round run per step, so time-outs are counted
    // in rounds.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            internal::addTicks(1);
            internal::runRound();
        }
    }
    // A reference into g_sent: a later send that grows the vector can invalidate it, so copy it
    // first when more frames will follow.
    const Bytes& last() { return g_sent.back().bytes; }
};

// The server side of a node, answering through the receive path.
struct FakeNode {
    Core* test;
    uint8_t node;
    // The fake node's own send number; respond adds 1 modulo 64 before each answer.
    uint8_t own = 0;
    // The library's send number last seen, which the fake node acknowledges.
    uint8_t received = 0;
    // Two-step set-up: answers the library's opening frame with code 1, then reads g_sent.back()
    // again because that answer makes the library send its second set-up frame, which is answered
    // with code 2. Example: an opening send byte of 0x05 (number 1, code 1) makes received 1 and
    // the reply's first byte 0x05.
    void accept() {
        received = g_sent.back().bytes[5] >> 2;
        test->inject(node, frame(uint8_t(received << 2 | 1), uint8_t(own << 2 | 1)));
        received = g_sent.back().bytes[5] >> 2;
        test->inject(node, frame(uint8_t(received << 2 | 2), uint8_t(own << 2 | 2)));
    }
    // Answers the library's last frame; `ackSeq` < 0 acknowledges it, otherwise that number.
    void respond(uint8_t flags, uint8_t cmd, const Bytes& payload, int ackSeq = -1) {
        // The transaction id cmdFrame[9] is taken while the frame is built, before inject runs and
        // may append to g_sent.
        const Bytes& cmdFrame = g_sent.back().bytes;
        received = cmdFrame[5] >> 2;
        // Each answer carries a new number, 63 wrapping to 0, so the library sees it as the next
        // in-order frame.
        own = uint8_t((own + 1) & 63);
        const uint8_t ack = ackSeq < 0 ? received : uint8_t(ackSeq);
        test->inject(node,
                     frame(uint8_t(ack << 2 | 2), uint8_t(own << 2 | 2), cmdFrame[9], flags, cmd, payload));
    }
};

// ---- Timer list ----------------------------------------------------------------------

int expiresAfter(int32_t timeout) {
    // A zeroed record on the stack, started directly on the timer list without going through a
    // connection.
    TimerEvent record{};
    record.owner = -1;
    timer::start(&record, timeout, kTimerCloseDelay);
    // A record the timer refuses to start, such as a zero time-out, reports -1 without ticking.
    if (!timer::isStarted(&record)) return -1;
    // Each step is one tick followed by applying the pending ticks; the bound of 40 ends the loop
    // even for a record that never fires.
    for (int t = 1; t <= 40; ++t) {
        timer::tick();
        timer::applyTicks();
        if (!timer::isStarted(&record)) return t;
    }
    // Unlinks the still-running record before the stack frame holding it goes away.
    timer::stop(&record);
    return -1;
}

// From these results one tick is 500 units and a part tick rounds up: 5000 gives 10, 5100 gives
// 10.2 rounded up to 11, and 300, 500 and 501 give 1, 1 and 2.
TEST_F(Core, TimeOutsExpireAfterTheirTickCounts) {
    EXPECT_EQ(expiresAfter(5000), 10);
    EXPECT_EQ(expiresAfter(5100), 11);
    EXPECT_EQ(expiresAfter(300), 1);
    EXPECT_EQ(expiresAfter(500), 1);
    EXPECT_EQ(expiresAfter(501), 2);
    EXPECT_EQ(expiresAfter(0), -1) << "a zero time-out is never started";
}

// Owners of fired records in firing order, filled by observe.
std::vector<int16_t> g_fired;
void observe(uint8_t, int16_t owner) {
    g_fired.push_back(owner);
}

// c's 400 units need one tick and fire first; a and b both need two and fire in the order they
// were started, b before a, not by owner value.
TEST_F(Core, RecordsOfEqualExpiryFireInTheOrderStarted) {
    internal::setTimerObserver(&observe);
    g_fired.clear();
    TimerEvent a{}, b{}, c{};
    a.owner = -11;
    b.owner = -12;
    c.owner = -13;
    timer::start(&b, 1000, kTimerCloseDelay);
    timer::start(&a, 1000, kTimerCloseDelay);
    timer::start(&c, 400, kTimerCloseDelay);
    for (int i = 0; i < 10; ++i) {
        timer::tick();
        timer::applyTicks();
    }
    EXPECT_EQ(g_fired, (std::vector<int16_t>{-13, -12, -11}));
}

TEST_F(Core, CarriedRemainderAndRestartingRecords) {
    TimerEvent r{};
    r.owner = -1;
    timer::start(&r, 700, kTimerCloseDelay); // 1 tick + 200 remainder, rounded up: 2 ticks
    EXPECT_EQ(r.expiry, 2);
    EXPECT_EQ(r.remainder, 200);
    timer::stop(&r);
    EXPECT_EQ(r.remainder, 0);
    // A remainder set by hand, to see the carry flag add it to the next time-out.
    r.remainder = 400;
    timer::start(&r, 700, kTimerCloseDelay | kTimerCarryRemainder); // 1100: 2 ticks + 100
    EXPECT_EQ(r.expiry, 3);
    EXPECT_EQ(r.remainder, 100);
    timer::start(&r, 700, kTimerCloseDelay | kTimerNoRoundUp); // not rounded up
    EXPECT_EQ(r.expiry, 1);
    timer::stop(&r);
    internal::setTimerObserver(&observe);
    g_fired.clear();
    // 500 units is exactly one tick, so the record fires on each tick and the single restart shows
    // over two.
    timer::start(&r, 500, kTimerCloseDelay | kTimerRestart);
    timer::tick();
    timer::applyTicks();
    EXPECT_EQ(g_fired.size(), 1u);
    EXPECT_TRUE(timer::isStarted(&r)) << "a type byte of 64 or more restarts after firing";
    timer::tick();
    timer::applyTicks();
    EXPECT_EQ(g_fired.size(), 2u);
    EXPECT_FALSE(timer::isStarted(&r)) << "the restart clears bit 6";
}

TEST_F(Core, PendingTicksWaitUntilTenHavePiledUp) {
    TimerEvent r{};
    r.owner = -1;
    timer::start(&r, 50000, kTimerCloseDelay); // 100 ticks
    // Nine ticks pile up in g_elapsedTicks while nothing is due; the tenth applies all ten at
    // once, 100 - 10 = 90.
    for (int i = 0; i < 9; ++i) {
        timer::tick();
        timer::applyTicks();
    }
    EXPECT_EQ(g_elapsedTicks.load(), 9) << "nothing is due: the count keeps growing";
    EXPECT_EQ(r.expiry, 100);
    timer::tick();
    timer::applyTicks();
    EXPECT_EQ(g_elapsedTicks.load(), 0);
    EXPECT_EQ(r.expiry, 90);
    timer::stop(&r);
}

// ---- Addresses --------------------------------------------------------------------

TEST_F(Core, NodeAddressesFollowTheNetworkPrefix) {
    // The prefix must have a zero fourth octet, and the node number is or-ed into it.
    EXPECT_EQ(plSetNetwork(0x0A000000), 0);
    ASSERT_EQ(plSdoRead(nullptr, 7, 0x1000, 0, KELVARN_DT_U32), 1);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].address, 0x0A000007u);
    EXPECT_EQ(plSetNetwork(0x0A0B0C00), 0);
    ASSERT_EQ(plSdoRead(nullptr, 3, 0x1000, 0, KELVARN_DT_U32), 1);
    EXPECT_EQ(g_sent.back().address, 0x0A0B0C03u);
    EXPECT_EQ(plSetNetwork(0x0A0B0C01), KELVARN_E_ARGUMENT);
    ASSERT_EQ(plSdoRead(nullptr, 4, 0x1000, 0, KELVARN_DT_U32), 1);
    EXPECT_EQ(g_sent.back().address, 0x0A0B0C04u) << "a refused setting keeps the old one";
    // A frame is taken only from the configured network, node = fourth octet.
    internal::injectDatagram(0x0A0B0D03, frame(0x05, 0x01).data(), 16);
    // From the wrong third octet the frame is dropped, so node 3 still waits for an answer to its
    // opening frame; frame(0x05, 0x01) acknowledges number 1 with code 1.
    EXPECT_EQ(internal::snapshot(3).sequenceState, kSeqInitSent);
    internal::injectDatagram(0x0A0B0C03, frame(0x05, 0x01).data(), 16);
    EXPECT_EQ(internal::snapshot(3).sequenceState, kSeqInitAnswered);
}

// ---- Sequence layer ---------------------------------------------------------------

TEST_F(Core, OwnSendNumbersRunUpTo63AndWrapToZero) {
    FakeNode node{this, 5};
    ASSERT_EQ(plSdoRead(nullptr, 5, 0x1000, 0, KELVARN_DT_U32), 1);
    // The first entry is the opening frame's number; g_sent[1] is the second set-up frame that
    // accept causes.
    std::vector<int> numbers{g_sent.back().bytes[5] >> 2};
    node.accept();
    numbers.push_back(g_sent[1].bytes[5] >> 2);
    // Iteration 0 answers the command sent at the end of set-up, so only later iterations issue a
    // read; the value i lets each confirmation be matched to its answer.
    for (int i = 0; i < 66; ++i) {
        if (i > 0) {
            ASSERT_EQ(plSdoRead(nullptr, 5, 0x1000, 0, KELVARN_DT_U32), 1);
        }
        numbers.push_back(g_sent.back().bytes[5] >> 2);
        node.respond(0x80, 2, le32(uint32_t(i)));
        ASSERT_EQ(g_cons.size(), std::size_t(i + 1));
        ASSERT_EQ(g_cons.back().result, 0);
        ASSERT_EQ(u32At(g_cons.back().data, 0), uint32_t(i));
    }
    // Both set-up frames carry number 1 and commands start at 2, so index j holds j & 63: 63 at
    // index 63, then 0 and 1.
    std::vector<int> expected{1, 1};
    for (int i = 0; i < 66; ++i)
        expected.push_back((2 + i) & 63);
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(numbers[63], 63);
    EXPECT_EQ(numbers[64], 0);
    EXPECT_EQ(numbers[65], 1);
}

TEST_F(Core, NinthUnacknowledgedFrameAsksForAnAcknowledgeAndTheTenthIsRefused) {
    FakeNode node{this, 6};
    ASSERT_EQ(plSdoRead(nullptr, 6, 0x1000, 0, KELVARN_DT_U32), 1);
    node.accept();
    // Every answer acknowledges only number 1, the set-up, so each command stays unacknowledged
    // and the count grows by one per read.
    for (int i = 0; i < 8; ++i) {
        if (i > 0) {
            ASSERT_EQ(plSdoRead(nullptr, 6, 0x1000, 0, KELVARN_DT_U32), 1);
        }
        EXPECT_EQ(g_sent.back().bytes[5] & 3, 2) << "frame " << i + 1;
        node.respond(0x80, 2, le32(1), /*ackSeq=*/1); // answers but never acknowledges
        ASSERT_EQ(g_cons.size(), std::size_t(i + 1));
    }
    ASSERT_EQ(plSdoRead(nullptr, 6, 0x1000, 0, KELVARN_DT_U32), 1);
    EXPECT_EQ(g_sent.back().bytes[5] & 3, 3) << "the ninth carries send code 3";
    node.respond(0x80, 2, le32(1), 1);
    ASSERT_EQ(g_cons.size(), 9u);
    const std::size_t before = g_sent.size();
    EXPECT_EQ(plSdoRead(nullptr, 6, 0x1000, 0, KELVARN_DT_U32), 1) << "still accepted on an open connection";
    EXPECT_EQ(g_sent.size(), before) << "the tenth frame is not sent";
    EXPECT_EQ(internal::snapshot(6).busy, 0) << "the request ended without confirmation";
    EXPECT_EQ(g_cons.size(), 9u);
    // The context's history refuses directly with code 45.
    const int ctx = 0;
    uint8_t payload[4] = {};
    EXPECT_EQ(seq::sendCommandFrame(ctx, 1, 0, 2, payload, 4), kSendHistoryFull);
    // The connection left behind does not hold its slot: it is closed on the next tick.
    ticks(1);
    EXPECT_EQ(internal::snapshot(6).sequenceState, kSeqClosed);
    EXPECT_EQ(last().size(), 16u);
    EXPECT_EQ(last()[5] & 3, 0) << "close frame";
}

TEST_F(Core, SequenceTimeOutAfterSetUpConfirmsMinusOneThroughTheWriteCallback) {
    FakeNode node{this, 7};
    // Scaled as for node 13 below (510 gives 5100 units), 1000 gives 10000 units or 20 ticks; the
    // 25 ticks below pass it.
    plSetSdoTout(7, 1000);
    ASSERT_EQ(plSdoRead(nullptr, 7, 0x1000, 0, KELVARN_DT_U32), 1);
    node.accept();
    for (int i = 0; i < 8; ++i) {
        if (i > 0) {
            ASSERT_EQ(plSdoRead(nullptr, 7, 0x1000, 0, KELVARN_DT_U32), 1);
        }
        node.respond(0x80, 2, le32(1), 1);
    }
    ASSERT_EQ(plSdoRead(nullptr, 7, 0x1000, 0, KELVARN_DT_U32), 1); // ninth: acknowledge request
    ticks(25);
    ASSERT_EQ(g_cons.size(), 9u);
    EXPECT_EQ(g_cons.back().kind, 2) << "after set-up a sequence failure confirms as a write";
    EXPECT_EQ(g_cons.back().result, -1);
    EXPECT_EQ(internal::snapshot(7).sequenceState, kSeqClosed);
    EXPECT_EQ(internal::snapshot(7).connectionOpen, 0);
}

TEST_F(Core, RepeatRequestsAndOutOfOrderFrames) {
    FakeNode node{this, 8};
    ASSERT_EQ(plSdoRead(nullptr, 8, 0x1000, 0, KELVARN_DT_U32), 1);
    node.accept();
    // Copied rather than referenced, because g_sent grows before the repeat is compared with it.
    const Bytes command = g_sent.back().bytes;
    // The node asks for a repeat: the unacknowledged command goes out again, byte for byte.
    inject(8, frame(uint8_t(node.received << 2 | 3), uint8_t(node.own << 2 | 2)));
    EXPECT_EQ(g_sent.back().bytes, command);
    // A frame that skips a number gets a repeat request with the current numbers.
    inject(8, frame(uint8_t((command[5] >> 2) << 2 | 2), uint8_t(((node.own + 2) & 63) << 2 | 2), command[9],
                    0x80, 2, le32(5)));
    // The reply is a bare 16-byte frame whose receive byte still acknowledges the node's last
    // in-order number, with code 3 asking for the rest again.
    EXPECT_EQ(g_sent.back().bytes.size(), 16u);
    EXPECT_EQ(g_sent.back().bytes[4], uint8_t(node.own << 2 | 3));
    EXPECT_TRUE(g_cons.empty());
    // The right frame completes it; a repeat of it afterwards is ignored.
    g_sent.push_back({0, command}); // answer the command, not the repeat request
    node.respond(0x80, 2, le32(6));
    ASSERT_EQ(g_cons.size(), 1u);
    // The same numbers as the answer just accepted: a duplicate that must not confirm a second
    // time.
    const Bytes answer =
        frame(uint8_t(node.received << 2 | 2), uint8_t(node.own << 2 | 2), command[9], 0x80, 2, le32(6));
    inject(8, answer);
    EXPECT_EQ(g_cons.size(), 1u);
}

// ---- Client command layer ---------------------------------------------------------

TEST_F(Core, SegmentedReadIsAssembled) {
    FakeNode node{this, 9};
    ASSERT_EQ(plSdoRead(nullptr, 9, 0x1008, 0, KELVARN_DT_VS), 1);
    node.accept();
    // Initiating segment: the declared total of 20 bytes as a little-endian 32-bit value, then the
    // first ten characters.
    Bytes init = le32(20);
    for (int i = 0; i < 10; ++i)
        init.push_back(uint8_t('a' + i));
    // As these tests use them, flags 0x90 open a segmented transfer, 0xA0 carries a middle segment
    // and 0xB0 the last one; 10 + 5 + 5 bytes make the declared 20.
    node.respond(0x90, 2, init);
    EXPECT_EQ(internal::snapshot(9).commandState, kCmdSegmentedRead);
    node.respond(0xA0, 2, Bytes{'k', 'l', 'm', 'n', 'o'});
    EXPECT_TRUE(g_cons.empty());
    node.respond(0xB0, 2, Bytes{'p', 'q', 'r', 's', 't'});
    ASSERT_EQ(g_cons.size(), 1u);
    EXPECT_EQ(g_cons[0].result, 0);
    // Compares up to the first zero byte among the 256 that onRead copied.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_cons[0].data.data())), "abcdefghijklmnopqrst");
}

TEST_F(Core, SegmentedReadTooLongIsAbortedWith0x08000000) {
    FakeNode node{this, 10};
    ASSERT_EQ(plSdoRead(nullptr, 10, 0x1008, 0, KELVARN_DT_VS), 1);
    node.accept();
    // A declared total of 300 bytes, of which this initiating segment brings 100; the read is
    // refused at once.
    Bytes init = le32(300);
    init.resize(4 + 100, 'x');
    node.respond(0x90, 2, init);
    ASSERT_EQ(g_cons.size(), 1u);
    EXPECT_EQ(g_cons[0].kind, 1);
    EXPECT_EQ(g_cons[0].result, KELVARN_RESULT_TOO_LONG);
    // The library answers with an abort: flags 0x40 in byte 10 and the abort code as the first
    // four payload bytes at offset 16.
    EXPECT_EQ(last()[10], 0x40);
    EXPECT_EQ(u32At(last(), 16), 0x08000000u);
}

TEST_F(Core, SegmentPastTheTotalPrintsTheBufferFullLine) {
    FakeNode node{this, 11};
    ASSERT_EQ(plSdoRead(nullptr, 11, 0x1008, 0, KELVARN_DT_VS), 1);
    node.accept();
    // The initiating segment already brings all 4 declared bytes, so the middle segment finds no
    // room and is reported on stderr; the empty last segment still completes the read.
    Bytes init = le32(4);
    for (char ch : std::string("full"))
        init.push_back(uint8_t(ch));
    node.respond(0x90, 2, init);
    testing::internal::CaptureStderr();
    node.respond(0xA0, 2, Bytes{'x'});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "initClientRead_con segmented transfer: ignoring message, because buffer is full\n");
    node.respond(0xB0, 2, {});
    ASSERT_EQ(g_cons.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_cons[0].data.data())), "full");
}

TEST_F(Core, BadTransactionIdLineHasTheFirstTwentyBytes) {
    FakeNode node{this, 12};
    ASSERT_EQ(plSdoRead(nullptr, 12, 0x1000, 0, KELVARN_DT_U32), 1);
    node.accept();
    // tid is read before any further send replaces last().
    const uint8_t tid = last()[9];
    // The node's numbers are set by hand instead of through respond, because this answer needs a
    // wrong transaction id, tid + 1.
    node.received = last()[5] >> 2;
    node.own = uint8_t(node.own + 1);
    const Bytes bad = frame(uint8_t(node.received << 2 | 2), uint8_t(node.own << 2 | 2), uint8_t(tid + 1),
                            0x80, 2, le32(0x11223344));
    testing::internal::CaptureStderr();
    inject(12, bad);
    std::string expected =
        "sdoClientMsgCon: bad transId " + std::to_string(tid + 1) + " " + std::to_string(tid) + "\n";
    char hex[8];
    // The first 20 bytes are the whole frame, 16-byte header and 4-byte value, each printed in
    // lower-case hex without padding, so 6 prints as "6 ".
    for (int i = 0; i < 20; ++i) {
        std::snprintf(hex, sizeof hex, "%x ", bad[i]);
        expected += hex;
    }
    expected += "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    EXPECT_TRUE(g_cons.empty());
    EXPECT_EQ(internal::snapshot(12).commandState, kCmdReadSent);
}

TEST_F(Core, CommandTimeOutFollowsTheNodesTimeOutInTicks) {
    FakeNode node{this, 13};
    plSetSdoTout(13, 510); // 5100 units: 11 ticks
    ASSERT_EQ(plSdoRead(nullptr, 13, 0x1000, 0, KELVARN_DT_U32), 1);
    node.accept();
    // Ten ticks are one short of 11; the eleventh confirms the read with -1 and sends an abort
    // with its code at offset 16.
    ticks(10);
    EXPECT_TRUE(g_cons.empty());
    ticks(1);
    ASSERT_EQ(g_cons.size(), 1u);
    EXPECT_EQ(g_cons[0].kind, 1);
    EXPECT_EQ(g_cons[0].result, -1);
    EXPECT_EQ(u32At(last(), 16), 0x05040000u);
}

TEST_F(Core, ResponsesThatFitNoOutstandingCommandAreIgnored) {
    FakeNode node{this, 14};
    const uint32_t v = 3;
    ASSERT_EQ(plSdoWrite(nullptr, 14, 0x2000, 0, KELVARN_DT_U32, &v), 1);
    node.accept();
    node.respond(0x80, 2, le32(1)); // a read response to a write
    EXPECT_TRUE(g_cons.empty());
    // Command 1 answers the write. Each respond call takes a new send number, so the second answer
    // below is no duplicate at the sequence level; only the finished command makes it ignored.
    node.respond(0x80, 1, {});
    ASSERT_EQ(g_cons.size(), 1u);
    EXPECT_EQ(g_cons[0].kind, 2);
    node.respond(0x80, 1, {}); // a second answer after completion
    EXPECT_EQ(g_cons.size(), 1u);
}

// ---- Connections that end ---------------------------------------------------------

TEST_F(Core, AConnectionOnlyWaitingOutItsCloseDelayGivesItsSlotToANewNode) {
    // Every one of the 128 connections is idle and waiting out the 1 s close delay; node 128's
    // was the first to be used and a tick older than the others', so it would close first.
    for (uint8_t n = 128; n >= 1; --n) {
        FakeNode node{this, n};
        ASSERT_EQ(plSdoRead(nullptr, n, 0x1000, 0, KELVARN_DT_U32), 1) << int(n);
        node.accept();
        node.respond(0x80, 2, le32(n));
        if (n == 128) ticks(1);
    }
    ASSERT_EQ(g_cons.size(), 128u);
    // All 128 slots are in use, so serving node 129 needs one of them freed.
    ASSERT_EQ(plSdoRead(nullptr, 129, 0x1000, 0, KELVARN_DT_U32), 1) << "a new node gets a slot at once";
    ASSERT_GE(g_sent.size(), 2u);
    // The close frame to node 128 goes out just before node 129's opening frame, so it is the
    // second to last send.
    const Bytes& close = g_sent[g_sent.size() - 2].bytes;
    EXPECT_EQ(g_sent[g_sent.size() - 2].address, kNet | 128) << "the connection that would close first goes";
    EXPECT_EQ(close.size(), 16u);
    EXPECT_EQ(close[5] & 3, 0) << "with a close frame";
    EXPECT_EQ(internal::snapshot(128).sequenceState, kSeqClosed);
    EXPECT_EQ(internal::snapshot(128).connectionOpen, 0);
    EXPECT_EQ(internal::snapshot(129).sequenceState, kSeqInitSent);
    EXPECT_EQ(internal::snapshot(1).sequenceState, kSeqConnected) << "only one is closed";

    // With every slot carrying a request, a further node is refused and nothing is closed.
    for (uint8_t n = 1; n <= 127; ++n)
        ASSERT_EQ(plSdoRead(nullptr, n, 0x1000, 0, KELVARN_DT_U32), 1) << int(n);
    // Nodes 1 to 127 now have outstanding reads and node 129's slot is in set-up, so all 128 slots
    // carry a request.
    const std::size_t sent = g_sent.size();
    EXPECT_EQ(plSdoRead(nullptr, 130, 0x1000, 0, KELVARN_DT_U32), KELVARN_E_START);
    EXPECT_EQ(g_sent.size(), sent);
    // A remote client is turned away too (no answer), rather than taking a busy slot.
    inject(30, frame(0x00, uint8_t(5 << 2 | 1)));
    EXPECT_EQ(g_sent.size(), sent);
}

TEST_F(Core, ARemoteClientTakesTheSlotOfAnIdleConnection) {
    // Idle connections for nodes 1 to 128, all waiting out their close delay; node 1 was used
    // first, so its delay ends first.
    for (uint8_t n = 1; n <= 128; ++n) {
        FakeNode node{this, n};
        ASSERT_EQ(plSdoRead(nullptr, n, 0x1000, 0, KELVARN_DT_U32), 1) << int(n);
        node.accept();
        node.respond(0x80, 2, le32(n));
    }
    // A connection request: receive byte 0, send number 5 with code 1, as in LocalNode::SetUp.
    inject(200, frame(0x00, uint8_t(5 << 2 | 1)));
    EXPECT_EQ(g_sent.back().address, kNet | 200) << "the remote client is answered";
    EXPECT_EQ(internal::snapshot(200).sequenceState, kSeqInitAnswered);
    EXPECT_EQ(internal::snapshot(1).sequenceState, kSeqClosed);
}

// A round takes every datagram already queued, up to a bound per round.
TEST_F(Core, ARoundTakesEveryQueuedDatagramUpToItsBound) {
    // Three nodes answer before the host runs its next round: one round confirms all three.
    std::vector<FakeNode> nodes{{this, 21}, {this, 22}, {this, 23}};
    for (FakeNode& node : nodes) {
        ASSERT_EQ(plSdoRead(nullptr, node.node, 0x1000, 0, KELVARN_DT_U32), 1);
        node.accept();
    }
    ASSERT_EQ(g_sent.size(), 9u); // set-up (2 frames) and command per node
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Per node the frames are opening, second set-up and command, so the command sits at 3i +
        // 2.
        const Bytes& command = g_sent[3 * i + 2].bytes;
        FakeNode& node = nodes[i];
        // Acknowledges the command's send number with code 2, sends number 1 (the first after
        // set-up) and echoes the transaction id.
        const Bytes answer =
            frame(uint8_t((command[5] & ~3) | 2), uint8_t(1 << 2 | 2), command[9], 0x80, 2, le32(node.node));
        internal::queueDatagram(kNet | node.node, answer.data(), answer.size());
        const Bytes outsider = frame(0, 0);
        internal::queueDatagram(0x0A000001, outsider.data(), outsider.size()); // dropped, not the end
    }
    internal::runRound();
    ASSERT_EQ(g_cons.size(), 3u);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(u32At(g_cons[i].data, 0), nodes[i].node);
    // A flood is taken 64 datagrams a round, so ticks are applied between them.
    const Bytes noise = frame(0, 0);
    for (int i = 0; i < 150; ++i)
        internal::queueDatagram(kNet | 99, noise.data(), noise.size());
    // 150 - 64 leaves 86 queued; the two further rounds take 64 and then the last 22.
    internal::runRound();
    EXPECT_EQ(internal::queuedDatagrams(), 86u);
    internal::runRound();
    internal::runRound();
    EXPECT_EQ(internal::queuedDatagrams(), 0u);
}

TEST_F(Core, AnAnswerQueuedWhileTheHostWasHeldUpWinsOverTheTimeOutThatRanMeanwhile) {
    FakeNode node{this, 24};
    ASSERT_EQ(plSdoRead(nullptr, 24, 0x1000, 0, KELVARN_DT_U32), 1);
    node.accept();
    // A reference into g_sent, used before anything further is sent.
    const Bytes& command = last();
    const Bytes answer =
        frame(uint8_t((command[5] & ~3) | 2), uint8_t(1 << 2 | 2), command[9], 0x80, 2, le32(77));
    internal::queueDatagram(kNet | 24, answer.data(), answer.size());
    internal::addTicks(12); // the 500 ms time-out ran out before the host's next round
    // The test expects the round to take the queued answer before the twelve pending ticks let the
    // default ten-tick time-out fire.
    internal::runRound();
    ASSERT_EQ(g_cons.size(), 1u);
    EXPECT_EQ(g_cons[0].result, 0);
    EXPECT_EQ(u32At(g_cons[0].data, 0), 77u);
}

// ---- Server side and the local node ------------------------------------------

class LocalNode : public Core {
  protected:
    // A remote client on node 30 opens a connection to the library.
    void SetUp() override {
        Core::SetUp();
        // Connection request from node 30: receive byte 0, send number 5, code 1.
        inject(30, frame(0x00, uint8_t(5 << 2 | 1)));
        // The answer acknowledges 5 with code 1, sends 0x01 and has byte 1 set to 30; nothing else
        // differs from a fresh frame.
        Bytes expected = frame(uint8_t(5 << 2 | 1), 0x01);
        expected[1] = 30;
        ASSERT_EQ(last(), expected);
        // The client confirms by acknowledging the library's 0 and sending number 6 with code 2;
        // the library then acknowledges 6 and shows its own 0 with code 2.
        inject(30, frame(0x01, uint8_t(6 << 2 | 2)));
        ASSERT_EQ(last()[4], uint8_t(6 << 2 | 2));
        ASSERT_EQ(last()[5], 0x02);
        // The next request goes out as 7.
        sendNumber = 6;
    }
    // Sends one command with the next send number and a new transaction id, acknowledging the
    // library's last number. Returns the library's answer, or an empty vector when it sent
    // nothing. Keeping ownAck current keeps the library's frames acknowledged, so many requests in
    // one test do not fill its history.
    Bytes request(uint8_t flags, uint8_t cmd, const Bytes& payload) {
        sendNumber = uint8_t((sendNumber + 1) & 63);
        ++tid;
        const std::size_t before = g_sent.size();
        inject(30, frame(uint8_t(ownAck << 2 | 2), uint8_t(sendNumber << 2 | 2), tid, flags, cmd, payload));
        if (g_sent.size() == before) return {};
        ownAck = last()[5] >> 2;
        return last();
    }
    // Request payload: index little-endian, subindex, a zero byte, and for writes the value after
    // it.
    Bytes read(uint16_t index, uint8_t sub) {
        return request(0, 2, Bytes{uint8_t(index), uint8_t(index >> 8), sub, 0});
    }
    Bytes write(uint16_t index, uint8_t sub, const Bytes& value) {
        Bytes p{uint8_t(index), uint8_t(index >> 8), sub, 0};
        p.insert(p.end(), value.begin(), value.end());
        return request(0, 1, p);
    }
    // The client's last send number, 6 after set-up.
    uint8_t sendNumber = 0;
    // The library's send number last seen, acknowledged by the next request.
    uint8_t ownAck = 0;
    // Transaction id of the last request; answers echo it in byte 9.
    uint8_t tid = 0;
};

TEST_F(LocalNode, EveryOneOfTheTwentyTwoEntriesAnswersARead) {
    const uint16_t indexes[] = {0x1000, 0x1001, 0x1006, 0x1018, 0x1020, 0x1030, 0x1300, 0x1C0B,
                                0x1C0F, 0x1C14, 0x1C80, 0x1C81, 0x1E40, 0x1E4A, 0x1F82, 0x1F83,
                                0x1F8C, 0x1F93, 0x1F98, 0x1F99, 0x1F9A, 0x1F9E};
    // The count must match the 22 indexes listed, so an added entry fails here until it is listed.
    EXPECT_EQ(internal::localEntryCount(), 22);
    for (uint16_t index : indexes) {
        const Bytes answer = read(index, 0);
        ASSERT_GE(answer.size(), 16u) << std::hex << index;
        // Flags 0x80 mark a normal answer, against 0xC0 for the refusals in the tests below.
        EXPECT_EQ(answer[10], 0x80) << std::hex << index;
        EXPECT_EQ(answer[9], tid);
    }
    EXPECT_EQ(read(0x1F8C, 0)[16], 0xFD) << "the local node is operational";
    EXPECT_EQ(read(0x1F9E, 0)[16], 255);
    const Bytes name = read(0x1030, 6);
    EXPECT_EQ(std::string(name.begin() + 16, name.end()), "eth0");
    const Bytes description = read(0x1030, 2);
    EXPECT_EQ(std::string(description.begin() + 16, description.end()), "Ethernet Interface");
    // A 16-bit value made of two little-endian bytes; read runs twice here and sends two requests.
    EXPECT_EQ(read(0x1030, 4)[16] | (read(0x1030, 4)[17] << 8), 1518);
    EXPECT_EQ(read(0x1030, 8)[16], 1);
}

TEST_F(LocalNode, RefusalsCarryTheirAbortCodes) {
    Bytes a = read(0x2000, 0);
    EXPECT_EQ(a[10], 0xC0);
    EXPECT_EQ(u32At(a, 16), 0x06020000u);
    EXPECT_EQ(u32At(read(0x1018, 9), 16), 0x06090011u);
    EXPECT_EQ(u32At(write(0x1018, 1, le32(1)), 16), 0x06010002u);
    EXPECT_EQ(u32At(write(0x1006, 0, Bytes{1, 2}), 16), 0x06070010u)
        << "an entry with a default takes its size only";
    EXPECT_EQ(u32At(write(0x1F9A, 0, Bytes(33, 'x')), 16), 0x06070010u);
    // An unknown command 9 is echoed in byte 11, with an abort code in the payload.
    a = request(0, 9, {});
    EXPECT_EQ(a[11], 9);
    EXPECT_EQ(u32At(a, 16), 0x05040001u);
    a = request(0, 0, {});
    EXPECT_EQ(a.size(), 16u);
    EXPECT_EQ(a[10], 0x80) << "NIL is answered without payload";
}

TEST_F(LocalNode, LossOfFrameToleranceKeepsWholeMultiplesOr0) {
    // 120,000,000 is accepted but reads back as 100,000,000.
    EXPECT_EQ(write(0x1C14, 0, le32(120000000))[10], 0x80);
    EXPECT_EQ(u32At(read(0x1C14, 0), 16), 100000000u);
    EXPECT_EQ(write(0x1C14, 0, le32(0))[10], 0x80);
    EXPECT_EQ(u32At(read(0x1C14, 0), 16), 0u);
    // 49,999,999 is refused, and the 0 written just before remains.
    const Bytes refused = write(0x1C14, 0, le32(49999999));
    EXPECT_EQ(u32At(refused, 16), 0x06090032u);
    EXPECT_EQ(u32At(read(0x1C14, 0), 16), 0u) << "the old value is restored";
}

TEST_F(LocalNode, InterfaceSwitchRefreshesTheLinkState) {
    EXPECT_EQ(read(0x1030, 7)[16], 1);
    EXPECT_EQ(write(0x1030, 8, Bytes{0})[10], 0x80);
    // The link state at sub 7 follows the switch at sub 8 only after a round has run.
    internal::runRound();
    EXPECT_EQ(read(0x1030, 7)[16], 0);
    write(0x1030, 8, Bytes{1});
    internal::runRound();
    EXPECT_EQ(read(0x1030, 7)[16], 1);
}

TEST_F(LocalNode, SegmentedWriteOfTheHostName) {
    // Built by hand rather than through request, because both segments share one transaction id
    // while the send number rises per frame.
    ++tid;
    sendNumber = uint8_t((sendNumber + 1) & 63);
    // Declared total 12, then index 0x1F9A little-endian, subindex 0, a zero byte and the first 4
    // characters; flags 0x10 open the transfer.
    Bytes init = le32(12);
    init.insert(init.end(), {0x9A, 0x1F, 0, 0, 'n', 'e', 'w', '-'});
    inject(30, frame(uint8_t(ownAck << 2 | 2), uint8_t(sendNumber << 2 | 2), tid, 0x10, 1, init));
    sendNumber = uint8_t((sendNumber + 1) & 63);
    const std::size_t before = g_sent.size();
    // Flags 0x30 carry the remaining 8 bytes, 4 + 8 = 12, and this last segment draws exactly one
    // answer.
    inject(30, frame(uint8_t(ownAck << 2 | 2), uint8_t(sendNumber << 2 | 2), tid, 0x30, 1,
                     Bytes{'h', 'o', 's', 't', 'n', 'm', 'e', '!'}));
    ASSERT_EQ(g_sent.size(), before + 1);
    EXPECT_EQ(last()[10], 0x80);
    ownAck = last()[5] >> 2;
    const Bytes name = read(0x1F9A, 0);
    EXPECT_EQ(std::string(name.begin() + 16, name.end()), "new-hostnme!");
}

TEST_F(LocalNode, ResetCommunicationRunsTheLocalStatesAndComesBackInBasicEthernet) {
    EXPECT_EQ(write(0x1006, 0, le32(1234))[10], 0x80);
    EXPECT_EQ(write(0x1F9E, 0, Bytes{0x29})[10], 0x80) << "answered before the reset runs";
    // The reset runs in this round, after the write has been answered.
    internal::runRound();
    EXPECT_EQ(internal::snapshot(0).localNmtState, 0x1C);
    EXPECT_EQ(plSdoRead(nullptr, 5, 0x1000, 0, KELVARN_DT_U32), KELVARN_E_START) << "no SDO while not active";
    // 0x1F99 = 5 000 000 us: 50 000 units, 100 ticks.
    ticks(99);
    EXPECT_EQ(internal::snapshot(0).localNmtState, 0x1C);
    ticks(1);
    EXPECT_EQ(internal::snapshot(0).localNmtState, 0x1E);
    EXPECT_EQ(u32At(read(0x1006, 0), 16), 0u) << "communication entries reloaded from defaults";
    EXPECT_EQ(read(0x1F8C, 0)[16], 0x1E);
    EXPECT_EQ(plSdoRead(nullptr, 5, 0x1000, 0, KELVARN_DT_U32), 1);
}

TEST_F(LocalNode, StopCommandStopsSdo) {
    EXPECT_EQ(write(0x1F9E, 0, Bytes{0x22})[10], 0x80);
    internal::runRound();
    EXPECT_EQ(internal::snapshot(0).localNmtState, 0x4D);
    // With the local node stopped a request draws no frame at all, so request returns empty.
    EXPECT_TRUE(read(0x1000, 0).empty()) << "no SDO is handled while stopped";
    EXPECT_EQ(plSdoRead(nullptr, 5, 0x1000, 0, KELVARN_DT_U32), KELVARN_E_START);
}

TEST_F(LocalNode, UnknownResetCommandIsRefused) {
    const Bytes refused = write(0x1F9E, 0, Bytes{0x30});
    EXPECT_EQ(refused[10], 0xC0);
    internal::runRound();
    EXPECT_EQ(internal::snapshot(0).localNmtState, 0xFD);
}

} // namespace

namespace {

// A second remote client, node 31, asks the library for a connection. True when it is answered.
bool secondClientAnswered(Core& test) {
    // True only when a frame went to node 31 as a result of this request.
    const std::size_t before = g_sent.size();
    test.inject(31, frame(0x00, uint8_t(9 << 2 | 1)));
    return g_sent.size() > before && g_sent.back().address == (kNet | 31);
}

} // namespace

TEST_F(LocalNode, ASilentClientLosesTheServerContextAndTheNextNodeIsServed) {
    // 0x1300 = 15000 ms: 150 000 units, 300 ticks of silence.
    ticks(200);
    EXPECT_EQ(read(0x1000, 0)[10], 0x80) << "the client speaks: its time-out starts again";
    EXPECT_FALSE(secondClientAnswered(*this)) << "the one server context serves node 30";
    // Counted again from the read above: after 299 more ticks node 30 is still connected, and the
    // 300th closes it.
    ticks(299);
    EXPECT_EQ(internal::snapshot(30).sequenceState, kSeqConnected);
    EXPECT_FALSE(secondClientAnswered(*this));
    ticks(1);
    EXPECT_EQ(internal::snapshot(30).sequenceState, kSeqClosed) << "silent for 15 s: closed";
    // Node 31 is now served: set-up, then a read of the device type.
    ASSERT_TRUE(secondClientAnswered(*this));
    // Node 31 confirms the set-up, acknowledging the library's 0 and sending number 10.
    inject(31, frame(0x01, uint8_t(10 << 2 | 2)));
    EXPECT_EQ(internal::snapshot(31).sequenceState, kSeqConnected);
    // A read of index 0x1000 with transaction id 1 and send number 11.
    inject(31, frame(0x02, uint8_t(11 << 2 | 2), 1, 0, 2, Bytes{0x00, 0x10, 0, 0}));
    EXPECT_EQ(g_sent.back().address, kNet | 31);
    EXPECT_EQ(last()[10], 0x80);
    // read still targets node 30, which gets no answer now.
    EXPECT_EQ(read(0x1000, 0).size(), 0u) << "node 30's connection is gone";
}

TEST_F(LocalNode, ACloseRefusedWhileTheLocalNodeIsNotActiveIsRetriedOnALaterTick) {
    // Node 5's connection waits out the default close delay (20 ticks); node 6's request is
    // outstanding with close delay 0, so its connection is closed as soon as it is confirmed.
    FakeNode five{this, 5}, six{this, 6};
    ASSERT_EQ(plSdoRead(nullptr, 5, 0x1000, 0, KELVARN_DT_U32), 1);
    five.accept();
    five.respond(0x80, 2, le32(1));
    ASSERT_EQ(plSetSdoCloseTout(0), 0);
    ASSERT_EQ(plSdoRead(nullptr, 6, 0x1000, 0, KELVARN_DT_U32), 1);
    six.accept();
    // A remote reset-communication: the local node is not active for 100 ticks and may not send.
    EXPECT_EQ(write(0x1F9E, 0, Bytes{0x29})[10], 0x80);
    internal::runRound();
    ASSERT_EQ(internal::snapshot(0).localNmtState, 0x1C);
    ticks(30); // node 6 times out (10 ticks), node 5's delay runs out (20): both closes refused
    ASSERT_EQ(g_cons.size(), 2u);
    EXPECT_EQ(g_cons[1].result, -1);
    // Still connected: neither close could be sent.
    EXPECT_EQ(internal::snapshot(5).sequenceState, kSeqConnected);
    EXPECT_EQ(internal::snapshot(6).sequenceState, kSeqConnected);
    ticks(70);
    ASSERT_EQ(internal::snapshot(0).localNmtState, 0x1E);
    // The first tick after the local node is active again retries both closes.
    ticks(1);
    for (uint8_t n : {5, 6}) {
        EXPECT_EQ(internal::snapshot(n).sequenceState, kSeqClosed) << int(n);
        EXPECT_EQ(internal::snapshot(n).connectionOpen, 0) << int(n);
    }
    // Thirty further ticks leave room for any extra retry to show up as a second close frame.
    ticks(30);
    int closeFrames = 0;
    for (const Sent& s : g_sent)
        if ((s.address == (kNet | 5) || s.address == (kNet | 6)) && s.bytes.size() == 16 &&
            (s.bytes[5] & 3) == 0)
            ++closeFrames;
    EXPECT_EQ(closeFrames, 2) << "one close frame each, and the retries end with it";
}

TEST(LocalInterface, TheInterfaceEntryCarriesTheMacAddressOfTheBoundInterface) {
    // In a namespace of its own: an interface with a known MAC address and the library bound to it.
    platform_test::runInOwnNetworkNamespace([] {
        using namespace std::chrono_literals;
        // Runs the ip tool with the given arguments and a 5-second limit, returning its exit
        // status.
        const auto ip = [](std::vector<std::string> args) {
            args.insert(args.begin(), "ip");
            return platform::runProcess(args, 5s);
        };
        // Each step returns its own nonzero code, so a failing result names the step; 0 only when
        // the MAC address matches.
        if (ip({"link", "add", "node0", "type", "veth", "peer", "name", "peer0"}) != 0) return 1;
        if (ip({"link", "set", "node0", "address", "02:0a:0b:0c:0d:0e"}) != 0) return 2;
        if (ip({"addr", "add", "10.20.30.254/24", "dev", "node0"}) != 0) return 3;
        ::setenv("KELVARN_BIND_ADDRESS", "10.20.30.254", 1);
        kelvarnInit();
        uint8_t mac[6] = {};
        std::size_t length = 0;
        // Sub 5 of 0x1030 must succeed and return exactly six bytes.
        if (internal::readLocal(0x1030, 5, mac, sizeof mac, &length) != 0 || length != 6) return 4;
        const uint8_t expected[6] = {0x02, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e};
        return std::memcmp(mac, expected, 6) == 0 ? 0 : 5;
    });
}
