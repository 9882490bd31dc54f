// The poll tick's time-outs, counted tick by tick (no library bound: its calls are skipped).
#include "tarvex/poll_tick.h"

#include <gtest/gtest.h>
#include <vector>

#include "tarvex/window_messages.h"

using namespace tarvex;

namespace {

// One message posted by the tick, stamped with the tick counter at the moment it was posted.
struct Posted {
    int message;
    long wParam;
    std::uint32_t tick;
};

// One read the tick sent, with the tick it was sent on and its connection close time-out.
struct SentRead {
    std::uint32_t tick;
    int closeTimeoutMs;
};

class PollTickTest : public ::testing::Test {
  protected:
    // The post callback records messages, and the send callback records reads; with
    // sensorAnswersAtOnce set, the send callback also marks the answer as received before the next
    // tick.
    PollTick tick{state, service,
                  [this](int m, long w) {
                      posted.push_back({m, w, state.tickCounter.load()});
                  },
                  [this](int closeTimeoutMs) {
                      sent.push_back({state.tickCounter.load(), closeTimeoutMs});
                      if (sensorAnswersAtOnce) state.answerReceived = true;
                  }};
    // Each call is one tick; the tests count time in these ticks.
    void run(int ticks) {
        for (int i = 0; i < ticks; ++i)
            tick.run();
    }
    // Returns the posted messages of one kind, in the order they were posted.
    std::vector<Posted> of(int message) const {
        std::vector<Posted> out;
        for (const auto& p : posted)
            if (p.message == message) out.push_back(p);
        return out;
    }
    ConnectionState state;
    NodeServiceApi service;
    std::vector<Posted> posted;
    std::vector<SentRead> sent;
    bool sensorAnswersAtOnce = false; // each read's answer is in before the next tick
};

} // namespace

// At 999 ticks nothing has been posted. The 1000th tick posts one failed result (wParam 0) and
// clears initPending.
TEST_F(PollTickTest, FirstContactFailsAfterOneThousandTicks) {
    state.initPending = true;
    run(999);
    EXPECT_TRUE(of(WM_REQUEST_RESULT).empty());
    run(1);
    ASSERT_EQ(of(WM_REQUEST_RESULT).size(), 1u);
    EXPECT_EQ(of(WM_REQUEST_RESULT)[0].wParam, 0);
    EXPECT_FALSE(state.initPending);
}

// The link error comes on tick 3000. After that, a pending store with the request counter reset
// gives no second error over the next 3000 ticks.
TEST_F(PollTickTest, LinkErrorAfterThreeSecondsWithoutALinkAnswer) {
    run(2999);
    EXPECT_TRUE(of(WM_LINK_ERROR).empty());
    run(1);
    ASSERT_EQ(of(WM_LINK_ERROR).size(), 1u);
    state.storePending = true; // a store in progress is not a link error
    state.requestCounter = 0;
    run(3000);
    EXPECT_EQ(of(WM_LINK_ERROR).size(), 1u);
}

// Nothing at all is posted in 4000 ticks.
TEST_F(PollTickTest, NoLinkSupervisionWithoutAUsableAdapter) {
    state.noUsableAdapter = true;
    run(4000);
    EXPECT_TRUE(posted.empty());
}

// With a timeout of 200, the next id is probed at ticks 200, 400 and 600. Once a node is found,
// probing stops.
TEST_F(PollTickTest, SearchProbesTheNextIdAfterTheSearchTimeout) {
    state.searching = true;
    state.linkCheckEnabled = false;
    state.nodeSearchTimeout = 200;
    run(600);
    const auto next = of(WM_SEARCH_NEXT);
    ASSERT_EQ(next.size(), 3u);
    EXPECT_EQ(next[0].tick, 200u);
    EXPECT_EQ(next[2].tick, 600u);
    state.nodeFound = true;
    run(400);
    EXPECT_EQ(of(WM_SEARCH_NEXT).size(), 3u);
}

// The first read goes out at tick 100 with a close time-out of 200. Each unanswered period then
// beeps and sends again with a time-out of 0, at ticks 200, 300 and 400. The pass fails at tick
// 500.
TEST_F(PollTickTest, ListPassReadsEveryHundredTicksAndFailsAfterThreeUnansweredPeriods) {
    state.listPass = true;
    state.answerReceived = true;
    run(100);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].tick, 100u);
    EXPECT_EQ(sent[0].closeTimeoutMs, 200) << "the connection stays open until the next step's read";
    // Three unanswered periods, a beep each; the step's read has ended (nothing outstanding), so
    // each period sends it again, on a connection that closes after it.
    run(300);
    EXPECT_EQ(of(WM_BEEP).size(), 3u);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].tick, 400u);
    EXPECT_EQ(sent[3].closeTimeoutMs, 0);
    EXPECT_TRUE(of(WM_REQUEST_RESULT).empty());
    run(100);
    ASSERT_EQ(of(WM_REQUEST_RESULT).size(), 1u);
    EXPECT_EQ(of(WM_REQUEST_RESULT)[0].wParam, 0);
}

TEST_F(PollTickTest, ListPassWaitsWhileAStoreOrAnAddressChangeHasTheNode) {
    state.listPass = true;
    // Each flag is tried on its own, for 1000 ticks, and cleared before the next one.
    for (std::atomic<bool>* pending : {&state.storePending, &state.addressChangePending}) {
        *pending = true;
        run(1000);
        EXPECT_TRUE(posted.empty() && sent.empty()) << "no step, no beep, no failure while the node is taken";
        *pending = false;
    }
    state.answerReceived = true;
    run(100);
    EXPECT_EQ(sent.size(), 1u);
}

// With an update time of 20, no read is sent for 50 unanswered ticks. An answer lets a read out on
// the next tick, with a close time-out of 120. The next read goes out 20 ticks later, and an
// unanswered one is sent again 100 ticks after that.
TEST_F(PollTickTest, ProcessDataWaitsForTheAnswerAndTheUpdateTime) {
    state.processData = true;
    state.updateTime = 20;
    run(50); // no answer yet: nothing before the fallback
    EXPECT_TRUE(sent.empty());
    state.answerReceived = true;
    run(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].closeTimeoutMs, 120)
        << "the connection stays open a little longer than the update time";
    state.answerReceived = true;
    run(19);
    EXPECT_EQ(sent.size(), 1u);
    run(1);
    EXPECT_EQ(sent.size(), 2u);
    run(99); // unanswered: the 100-tick fallback sends the read again, on a connection closed after it
    EXPECT_EQ(sent.size(), 2u);
    run(1);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].closeTimeoutMs, 0);
    EXPECT_TRUE(posted.empty()) << "the tick sends the reads itself";
}

TEST_F(PollTickTest, ProcessDataReadsOncePerUpdateTimeWhileEachAnswerIsIn) {
    sensorAnswersAtOnce = true;
    state.processData = true;
    const struct {
        int updateTime;
        std::size_t readsPerSecond;
    } cases[] = {{1, 1000}, {2, 500}, {20, 50}, {1000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.updateTime);
        state.updateTime = c.updateTime;
        // The period counter and the read list are reset, so each case starts a fresh count.
        state.periodCounter = 0;
        state.answerReceived = true;
        sent.clear();
        run(1000);
        EXPECT_EQ(sent.size(), c.readsPerSecond);
    }
}

// At the queue limit no read is sent in 200 ticks; one below the limit, a read goes out on the
// next tick.
TEST_F(PollTickTest, ProcessDataWaitsWhileTheWindowIsBehindWithItsValues) {
    state.processData = true;
    state.updateTime = 1;
    state.answerReceived = true;
    state.pollValuesQueued = ConnectionState::kMaxPollValuesQueued;
    run(200);
    EXPECT_TRUE(sent.empty());
    state.pollValuesQueued = ConnectionState::kMaxPollValuesQueued - 1;
    run(1);
    EXPECT_EQ(sent.size(), 1u) << "on as soon as the window has caught up";
}

// The flips come at ticks 501, 1002 and 1503. No usable adapter is set, so no link messages are
// posted alongside them.
TEST_F(PollTickTest, StoreReminderFlipsEvery501Ticks) {
    state.storeReminderBlinking = true;
    state.noUsableAdapter = true;
    run(1503);
    ASSERT_EQ(of(WM_FLIP_STORE_REMINDER).size(), 3u);
    EXPECT_EQ(of(WM_FLIP_STORE_REMINDER)[0].tick, 501u);
}

// Nothing is posted through tick 2999, not even the link error that would otherwise come at 3000.
// Tick 3000 ends the pause and posts only the pause-over message.
TEST_F(PollTickTest, ReinitialisationPauseSilencesEverythingForThreeSeconds) {
    state.reinitialisationPause = true;
    run(2999);
    EXPECT_TRUE(posted.empty());
    run(1);
    ASSERT_EQ(of(WM_LINK_PAUSE_OVER).size(), 1u);
    EXPECT_FALSE(state.reinitialisationPause);
}
