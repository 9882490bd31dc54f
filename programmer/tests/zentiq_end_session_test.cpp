// Ending a session while instruments are still at work.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "stall_driver.h"
#include "zentiq_test_expect.h"
#include "zentiq_test_support.h"

using namespace zentiq_test;
using namespace std::chrono_literals;

namespace {

class ZentiqEndSession : public ::testing::Test {
  protected:
    void SetUp() override { EventRecorder::instance().clear(); }
    void TearDown() override {
        EventRecorder::instance().release();
        ZEN_EndSession();
    }
    Workbench bench;
};

} // namespace

TEST_F(ZentiqEndSession, WaitsForRunningWorkersAndReleasesTheInstruments) {
    bench.plug({{10001}, {10002}});
    ASSERT_TRUE(openProgrammingSession(bench)) << errorText();
    ASSERT_TRUE(configureInstruments({10001, 10002})) << errorText();

    // Both runs are held in their start event while the session is ended.
    EventRecorder::instance().holdAtStart();
    ASSERT_TRUE(ZEN_StartProgramming(1) && ZEN_StartProgramming(2)) << errorText();
    ASSERT_TRUE(EventRecorder::instance().waitUntilHeld(30s));
    auto ended = std::async(std::launch::async, [] { return ZEN_EndSession(); });
    EXPECT_EQ(ended.wait_for(300ms), std::future_status::timeout);
    EventRecorder::instance().release();
    ASSERT_EQ(ended.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(ended.get(), 1) << errorText();

    // Both runs went to the end: nothing was cut off by closing the driver under them.
    EXPECT_TRUE(EventRecorder::instance().waitForEnds(2, 0ms));
    for (int32_t serial : {10001, 10002})
        EXPECT_EQ(bench.targetMemory(serial, bench.image().size()), bench.image()) << serial;
    for (const Event& event : EventRecorder::instance().events())
        EXPECT_NE(event.type, ZEN_EVENT_ERROR) << event.text;

    // The workers closed their ports: a new session finds both instruments free.
    ASSERT_TRUE(ZEN_StartSession()) << errorText();
    ZEN_ConnectedInstrument found[2] = {};
    int32_t count = 0;
    ASSERT_TRUE(ZEN_GetInstrumentsConnected(found, 2, &count)) << errorText();
    ASSERT_EQ(count, 2);
    EXPECT_EQ(found[0].busy, 0);
    EXPECT_EQ(found[1].busy, 0);
    EXPECT_TRUE(ZEN_EndSession());
}

TEST_F(ZentiqEndSession, ASecondSessionRunsAfterTheFirst) {
    bench.plug({{10001}});
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(openProgrammingSession(bench)) << round << ": " << errorText();
        ASSERT_TRUE(configureInstruments({10001})) << errorText();
        ASSERT_TRUE(ZEN_StartProgramming(1)) << errorText();
        EXPECT_TRUE(ranWithoutErrors(1)) << round;
        ASSERT_TRUE(ZEN_EndSession()) << errorText();
    }
    EXPECT_EQ(ZEN_EndSession(), 0); // nothing left to end
}

namespace {

// Sessions on the stalling test driver: Morvane is pointed at its folder, and the test program
// loads the same module to reach its controls.
class ZentiqStallingDriver : public ZentiqEndSession {
  protected:
    void SetUp() override {
        ZentiqEndSession::SetUp();
        const std::string path = std::string(STALL_DRIVER_DIR) + "/DrvHCS12Stall.so";
        driver = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(driver, nullptr) << dlerror();
        arm = reinterpret_cast<StallDriverArmFn>(dlsym(driver, "StallDriver_ArmPortClose"));
        waitUntilStalled = reinterpret_cast<StallDriverWaitFn>(dlsym(driver, "StallDriver_WaitUntilStalled"));
        closedWhileStalled =
            reinterpret_cast<StallDriverQueryFn>(dlsym(driver, "StallDriver_SessionClosedWhileStalled"));
        release = reinterpret_cast<StallDriverReleaseFn>(dlsym(driver, "StallDriver_Release"));
        failNextButtonRead =
            reinterpret_cast<StallDriverArmFn>(dlsym(driver, "StallDriver_FailNextButtonRead"));
        ASSERT_TRUE(arm && waitUntilStalled && closedWhileStalled && release && failNextButtonRead);
        setenv("MORVANE_DRIVER_DIR", STALL_DRIVER_DIR, 1);
        bench.plug({{10001}});
        ASSERT_TRUE(openProgrammingSession(bench)) << errorText();
        ASSERT_TRUE(configureInstruments({10001})) << errorText();
    }
    void TearDown() override {
        if (release) release();
        ZentiqEndSession::TearDown();
        unsetenv("MORVANE_DRIVER_DIR");
        if (driver) dlclose(driver);
    }

    void* driver = nullptr;
    StallDriverArmFn arm = nullptr;
    StallDriverWaitFn waitUntilStalled = nullptr;
    StallDriverQueryFn closedWhileStalled = nullptr;
    StallDriverReleaseFn release = nullptr;
    StallDriverArmFn failNextButtonRead = nullptr;
};

} // namespace

// The session end waits a second for a worker to finish; one that hangs longer (here in its port
// close inside the family driver) is left behind, and must not write into anything freed when it
// finally returns, even with the slot already serving a new worker.
TEST_F(ZentiqStallingDriver, AWorkerThatDoesNotEndInTimeIsLeftBehind) {
    ASSERT_TRUE(ZEN_StartProgramming(1)) << errorText();
    EXPECT_TRUE(ranWithoutErrors(1));

    arm();
    auto ended = std::async(std::launch::async, [] { return ZEN_EndSession(); });
    EXPECT_TRUE(waitUntilStalled(10000));
    // The session goes on to close the driver's session while the worker still hangs.
    bool movedOn = false;
    for (int i = 0; i < 1000 && !(movedOn = closedWhileStalled()); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(movedOn);
    release();
    ASSERT_EQ(ended.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(ended.get(), 1) << errorText();

    // The same slot takes a new worker at once.
    ASSERT_TRUE(openProgrammingSession(bench)) << errorText();
    ASSERT_TRUE(configureInstruments({10001})) << errorText();
    ASSERT_TRUE(ZEN_StartProgramming(1)) << errorText();
    EXPECT_TRUE(ranWithoutErrors(1));
}

// A worker that crashes (a driver failure escaping as an exception) closes its slot: the button
// wait ends instead of waiting for an answer that never comes, the status tells what happened,
// and the session end does not wait for the dead worker.
TEST_F(ZentiqStallingDriver, ACrashedWorkerClosesItsSlot) {
    failNextButtonRead();
    int32_t pressed = -1;
    ZEN_Status status{};
    EXPECT_EQ(ZEN_GetButtonStatus(1, &pressed, &status), 0);
    EXPECT_EQ(errorText(), "Critical Thread Error");
    EXPECT_EQ(pressed, -1);

    ASSERT_TRUE(ZEN_GetInstrumentStatus(1, &status)) << errorText();
    EXPECT_EQ(status.code, ZEN_STATUS_THREAD_ERROR);
    EXPECT_STREQ(status.text, "Internal Thread Error");
    // A run handed to a closed slot is accepted and does nothing.
    EXPECT_TRUE(ZEN_StartProgramming(1)) << errorText();
    ASSERT_TRUE(ZEN_GetInstrumentStatus(1, &status));
    EXPECT_EQ(status.code, ZEN_STATUS_THREAD_ERROR);

    EXPECT_TRUE(ZEN_EndSession()) << errorText();
}
