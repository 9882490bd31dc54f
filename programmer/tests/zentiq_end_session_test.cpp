// Ending a session, or configuring the instruments anew, while instruments are still at work.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "stall_driver.h"
#include "zentiq_test_expect.h"
#include "zentiq_test_support.h"

using namespace zentiq_test;
using namespace std::chrono_literals;

namespace {

// The threads of this process, from the kernel's count.
int threadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// Workers left behind here end on their own once their driver call returns. Each test waits for
// them, so that none is still inside a driver when the program exits and unloads everything.
class ZentiqEndSession : public ::testing::Test {
  protected:
    void SetUp() override {
        EventRecorder::instance().clear();
        // A sanitizer starts a helper thread of its own with the first thread: that one stays.
        std::thread([] {}).join();
        threadsBefore = threadCount();
    }
    void TearDown() override {
        EventRecorder::instance().release();
        ZEN_EndSession();
        bool allEnded = false;
        for (int i = 0; i < 1000 && !(allEnded = threadCount() <= threadsBefore); ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(allEnded) << "a worker left behind is still running";
    }
    Workbench bench;
    int threadsBefore = 0;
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

// A new configuration while instruments program: a slot that keeps its instrument keeps its worker
// and run; a slot handed to another instrument leaves its worker to finish the run on its own,
// without holding the configuration up beyond the worker wait.
TEST_F(ZentiqEndSession, ConfigurationWhileProgrammingRuns) {
    bench.plug({{10001}, {10002}, {10003}});
    ASSERT_TRUE(openProgrammingSession(bench)) << errorText();
    ASSERT_TRUE(configureInstruments({10001, 10002})) << errorText();
    EventRecorder::instance().holdAtStart();
    ASSERT_TRUE(ZEN_StartProgramming(1) && ZEN_StartProgramming(2)) << errorText();
    ASSERT_TRUE(EventRecorder::instance().waitUntilHeld(30s, 2));

    // Logical ID 2 goes to 10003 while 10002 is still in its run.
    auto configured = std::async(std::launch::async, [] { return configureInstruments({10001, 10003}); });
    const bool configuredDuringTheRuns = configured.wait_for(10s) == std::future_status::ready;
    EXPECT_TRUE(configuredDuringTheRuns) << "the configuration waits for the runs";
    ZEN_Status status{};
    ASSERT_TRUE(ZEN_GetInstrumentStatus(1, &status)) << errorText();
    EXPECT_EQ(status.code, ZEN_STATUS_WORKING);
    EventRecorder::instance().release();
    EXPECT_TRUE(configured.get()) << errorText();

    // Both runs went to the end, the one left behind too.
    EXPECT_TRUE(ranWithoutErrors(1));
    EXPECT_TRUE(EventRecorder::instance().waitForEnds(2, 30s));
    for (int32_t serial : {10001, 10002})
        EXPECT_EQ(bench.targetMemory(serial, bench.image().size()), bench.image()) << serial;

    // The slot's new instrument programs.
    ASSERT_TRUE(ZEN_StartProgramming(2)) << errorText();
    EXPECT_TRUE(ranWithoutErrors(2));
    EXPECT_EQ(bench.targetMemory(10003, bench.image().size()), bench.image());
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
        arm = reinterpret_cast<StallDriverArmFn>(dlsym(driver, "StallDriver_Arm"));
        waitUntilStalled = reinterpret_cast<StallDriverWaitFn>(dlsym(driver, "StallDriver_WaitUntilStalled"));
        closedWhileStalled =
            reinterpret_cast<StallDriverQueryFn>(dlsym(driver, "StallDriver_SessionClosedWhileStalled"));
        release = reinterpret_cast<StallDriverReleaseFn>(dlsym(driver, "StallDriver_Release"));
        failNextButtonRead =
            reinterpret_cast<StallDriverFailFn>(dlsym(driver, "StallDriver_FailNextButtonRead"));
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
    StallDriverFailFn failNextButtonRead = nullptr;
};

} // namespace

// The session end gives a worker a second to finish; one that hangs longer (here in its port close
// inside the family driver, which never returns while the test runs) is left behind, and so is its
// driver, which stays loaded under the call. A new session works meanwhile, and the worker left
// behind must not write into anything freed when it finally returns.
TEST_F(ZentiqStallingDriver, AWorkerStuckInTheDriverIsLeftBehind) {
    ASSERT_TRUE(ZEN_StartProgramming(1)) << errorText();
    EXPECT_TRUE(ranWithoutErrors(1));

    arm(kStallPortClose);
    auto ended = std::async(std::launch::async, [] {
        const auto start = std::chrono::steady_clock::now();
        const int32_t result = ZEN_EndSession();
        return std::make_pair(result, std::chrono::steady_clock::now() - start);
    });
    EXPECT_TRUE(waitUntilStalled(10000));
    ASSERT_EQ(ended.wait_for(10s), std::future_status::ready) << "the session end waits for the driver";
    const auto [result, took] = ended.get();
    EXPECT_EQ(result, 1) << errorText();
    EXPECT_LT(took, 1500ms);
    EXPECT_TRUE(closedWhileStalled());

    // The same instrument and slot in a new session, while the old call still hangs.
    ASSERT_TRUE(openProgrammingSession(bench)) << errorText();
    ASSERT_TRUE(configureInstruments({10001})) << errorText();
    ASSERT_TRUE(ZEN_StartProgramming(1)) << errorText();
    EXPECT_TRUE(ranWithoutErrors(1));
    EXPECT_TRUE(ZEN_EndSession()) << errorText();
    release();
}

// A START-button read that does not come back fails the button status after the worker wait. A run
// handed over meanwhile runs once the driver answers, and the button is read again.
TEST_F(ZentiqStallingDriver, AButtonReadStuckInTheDriverFailsTheButtonStatus) {
    arm(kStallButtonRead);
    int32_t pressed = -1;
    ZEN_Status status{};
    auto read = std::async(std::launch::async, [&] { return ZEN_GetButtonStatus(1, &pressed, &status); });
    EXPECT_TRUE(waitUntilStalled(10000));
    ASSERT_EQ(read.wait_for(10s), std::future_status::ready) << "the button status waits for the driver";
    EXPECT_EQ(read.get(), 0);
    EXPECT_EQ(errorText(), "Critical Thread Error");
    EXPECT_EQ(pressed, -1);

    ASSERT_TRUE(ZEN_StartProgramming(1)) << errorText();
    release();
    EXPECT_TRUE(EventRecorder::instance().waitForEnds(1, 30s)) << "the run handed over was dropped";
    EXPECT_TRUE(ranWithoutErrors(1));
    bool readAgain = false;
    for (int i = 0; i < 1000 && !readAgain; ++i) {
        status = ZEN_Status{};
        ASSERT_TRUE(ZEN_GetButtonStatus(1, &pressed, &status)) << errorText();
        readAgain = std::string(status.text) == "No Errors";
        if (!readAgain) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(readAgain);
    EXPECT_EQ(pressed, 0);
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
