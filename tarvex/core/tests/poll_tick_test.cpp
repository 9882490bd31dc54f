// The poll tick's time-outs, counted tick by tick (no library bound: its calls are skipped).
#include "tarvex/poll_tick.h"

#include <gtest/gtest.h>
#include <vector>

#include "tarvex/window_messages.h"

using namespace tarvex;

namespace {

struct Posted {
    int message;
    long wParam;
    std::uint32_t tick;
};

class PollTickTest : public ::testing::Test {
  protected:
    PollTick tick{state, service, [this](int m, long w) {
                      posted.push_back({m, w, state.tickCounter.load()});
                  }};
    void run(int ticks) {
        for (int i = 0; i < ticks; ++i)
            tick.run();
    }
    std::vector<Posted> of(int message) const {
        std::vector<Posted> out;
        for (const auto& p : posted)
            if (p.message == message) out.push_back(p);
        return out;
    }
    ConnectionState state;
    NodeServiceApi service;
    std::vector<Posted> posted;
};

} // namespace

TEST_F(PollTickTest, FirstContactFailsAfterOneThousandTicks) {
    state.initPending = true;
    run(999);
    EXPECT_TRUE(of(WM_REQUEST_RESULT).empty());
    run(1);
    ASSERT_EQ(of(WM_REQUEST_RESULT).size(), 1u);
    EXPECT_EQ(of(WM_REQUEST_RESULT)[0].wParam, 0);
    EXPECT_FALSE(state.initPending);
}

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

TEST_F(PollTickTest, NoLinkSupervisionWithoutAUsableAdapter) {
    state.noUsableAdapter = true;
    run(4000);
    EXPECT_TRUE(posted.empty());
}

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

TEST_F(PollTickTest, ListPassReadsEveryHundredTicksAndFailsAfterThreeUnansweredPeriods) {
    state.listPass = true;
    state.answerReceived = true;
    run(100);
    ASSERT_EQ(of(WM_NEXT_REQUEST).size(), 1u);
    EXPECT_EQ(of(WM_NEXT_REQUEST)[0].tick, 100u);
    // Three unanswered periods, a beep each; the step's read has ended (nothing outstanding), so
    // each period sends it again.
    run(300);
    EXPECT_EQ(of(WM_BEEP).size(), 3u);
    EXPECT_EQ(of(WM_NEXT_REQUEST).size(), 4u);
    EXPECT_TRUE(of(WM_REQUEST_RESULT).empty());
    run(100);
    ASSERT_EQ(of(WM_REQUEST_RESULT).size(), 1u);
    EXPECT_EQ(of(WM_REQUEST_RESULT)[0].wParam, 0);
}

TEST_F(PollTickTest, ListPassWaitsWhileAStoreOrAnAddressChangeHasTheNode) {
    state.listPass = true;
    for (std::atomic<bool>* pending : {&state.storePending, &state.addressChangePending}) {
        *pending = true;
        run(1000);
        EXPECT_TRUE(posted.empty()) << "no step, no beep, no failure while the node is taken";
        *pending = false;
    }
    state.answerReceived = true;
    run(100);
    EXPECT_EQ(of(WM_NEXT_REQUEST).size(), 1u);
}

TEST_F(PollTickTest, ProcessDataWaitsForTheAnswerAndTheUpdateTime) {
    state.processData = true;
    state.updateTime = 20;
    run(50); // no answer yet: nothing before the fallback
    EXPECT_TRUE(of(WM_NEXT_REQUEST).empty());
    state.answerReceived = true;
    run(1);
    ASSERT_EQ(of(WM_NEXT_REQUEST).size(), 1u);
    state.answerReceived = true;
    run(19);
    EXPECT_EQ(of(WM_NEXT_REQUEST).size(), 1u);
    run(1);
    EXPECT_EQ(of(WM_NEXT_REQUEST).size(), 2u);
    run(99); // unanswered: the 100-tick fallback sends the next read anyway
    EXPECT_EQ(of(WM_NEXT_REQUEST).size(), 2u);
    run(1);
    EXPECT_EQ(of(WM_NEXT_REQUEST).size(), 3u);
}

TEST_F(PollTickTest, ProcessDataAtOneMillisecondReadsEveryTickThatHasAnAnswer) {
    state.processData = true;
    state.updateTime = 1000;
    state.answerReceived = true;
    run(1000);
    EXPECT_EQ(of(WM_NEXT_REQUEST).size(), 1u)
        << "an update time above 100 ms is kept, not cut to the fallback";
}

TEST_F(PollTickTest, StoreReminderFlipsEvery501Ticks) {
    state.storeReminderBlinking = true;
    state.noUsableAdapter = true;
    run(1503);
    ASSERT_EQ(of(WM_FLIP_STORE_REMINDER).size(), 3u);
    EXPECT_EQ(of(WM_FLIP_STORE_REMINDER)[0].tick, 501u);
}

TEST_F(PollTickTest, ReinitialisationPauseSilencesEverythingForThreeSeconds) {
    state.reinitialisationPause = true;
    run(2999);
    EXPECT_TRUE(posted.empty());
    run(1);
    ASSERT_EQ(of(WM_LINK_PAUSE_OVER).size(), 1u);
    EXPECT_FALSE(state.reinitialisationPause);
}
