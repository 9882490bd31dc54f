// Whole programming sessions through Zentiq, Morvane and Tolvar down to the HCS12 family driver
// and the simulated instruments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "usb_sim/usb_sim.h"
#include "zentiq_test_expect.h"
#include "zentiq_test_support.h"

using namespace zentiq_test;
using namespace std::chrono_literals;

namespace {

// The flash configuration field of the HCS12 devices, left out of the buffer checksum.
constexpr size_t kReservedFirst = 0xFF00 - kImageAddress;
constexpr size_t kReservedLast = 0xFF0F - kImageAddress;

class ZentiqSession : public ::testing::Test {
  protected:
    void SetUp() override { EventRecorder::instance().clear(); }
    void TearDown() override {
        EventRecorder::instance().release();
        ZEN_EndSession();
    }

    std::vector<Event> eventsOf(int32_t logicalId) {
        std::vector<Event> mine;
        for (const Event& event : EventRecorder::instance().events())
            if (event.logicalId == logicalId) mine.push_back(event);
        return mine;
    }

    Workbench bench;
};

} // namespace

TEST_F(ZentiqSession, TwoInstrumentsProgramInParallelWithProgressAndStatus) {
    // A little time on the wire per frame, so that both runs are under way at once.
    bench.plug({{10001, false, kDevice, 300}, {10002, false, kDevice, 300}});
    ASSERT_TRUE(openProgrammingSession(bench)) << errorText();
    ASSERT_TRUE(configureInstruments({10001, 10002})) << errorText();

    ASSERT_TRUE(ZEN_StartProgramming(1)) << errorText();
    ASSERT_TRUE(ZEN_StartProgramming(2)) << errorText();
    ZEN_Status status{};
    ASSERT_TRUE(ZEN_GetInstrumentStatus(1, &status));
    EXPECT_EQ(status.code, ZEN_STATUS_WORKING);
    EXPECT_STREQ(status.text, "Working...");

    for (int32_t id : {1, 2})
        EXPECT_TRUE(ranWithoutErrors(id));
    for (int32_t serial : {10001, 10002})
        EXPECT_EQ(bench.targetMemory(serial, bench.image().size()), bench.image()) << serial;

    // Each instrument reports start, progress through its steps and end, under its logical ID.
    const std::set<int32_t> programmingCodes = {ZEN_STEP_ERASE_FLASH, ZEN_STEP_BLANK_CHECK_FLASH,
                                                ZEN_STEP_PROGRAM_FLASH, ZEN_STEP_VERIFY_FLASH};
    for (int32_t id : {1, 2}) {
        const std::vector<Event> events = eventsOf(id);
        ASSERT_GE(events.size(), 3u) << id;
        EXPECT_EQ(events.front().type, ZEN_EVENT_OPERATION_STARTED);
        EXPECT_EQ(events.back().type, ZEN_EVENT_OPERATION_ENDED);
        std::map<int32_t, int32_t> lastPercent;
        for (const Event& event : events) {
            EXPECT_NE(event.type, ZEN_EVENT_ERROR) << event.text;
            if (event.type != ZEN_EVENT_PROGRESS) continue;
            // Several driver steps share the "not supported" code; the programming steps are one each.
            if (programmingCodes.count(event.stepCode)) {
                EXPECT_GE(event.percent, lastPercent[event.stepCode]) << "step " << event.stepCode;
            }
            EXPECT_LE(event.percent, 100);
            lastPercent[event.stepCode] = event.percent;
        }
        for (int32_t code : programmingCodes)
            EXPECT_EQ(lastPercent[code], 100) << "step " << code;
        // Driver step ids reach the application as step codes: no code outside the application's set.
        for (const auto& [code, percent] : lastPercent)
            EXPECT_TRUE(code <= ZEN_STEP_RUN_TARGET || code == ZEN_STEP_NOT_SUPPORTED ||
                        code == ZEN_STEP_TARGET_OFF || code == 10 || code == 11)
                << code;
    }

    // In parallel: each instrument started before the other one ended.
    const std::vector<Event> all = EventRecorder::instance().events();
    auto indexOf = [&](int32_t id, int32_t type) {
        return std::find_if(all.begin(), all.end(),
                            [&](const Event& e) { return e.logicalId == id && e.type == type; }) -
               all.begin();
    };
    EXPECT_LT(indexOf(2, ZEN_EVENT_OPERATION_STARTED), indexOf(1, ZEN_EVENT_OPERATION_ENDED));
    EXPECT_LT(indexOf(1, ZEN_EVENT_OPERATION_STARTED), indexOf(2, ZEN_EVENT_OPERATION_ENDED));

    EXPECT_TRUE(ZEN_EndSession()) << errorText();
}

TEST_F(ZentiqSession, OnlyTheChosenStepsRun) {
    bench.plug({{10001}});
    ASSERT_TRUE(openProgrammingSession(bench)) << errorText();
    const int32_t chosen[] = {ZEN_STEP_ERASE_FLASH, ZEN_STEP_PROGRAM_FLASH};
    ASSERT_TRUE(ZEN_SetProgrammingSteps(chosen, 2)) << errorText();
    ASSERT_TRUE(configureInstruments({10001})) << errorText();
    ASSERT_TRUE(ZEN_StartProgramming(1)) << errorText();
    EXPECT_TRUE(ranWithoutErrors(1));

    std::set<int32_t> ran;
    for (const Event& event : eventsOf(1))
        if (event.type == ZEN_EVENT_PROGRESS) ran.insert(event.stepCode);
    EXPECT_EQ(ran, (std::set<int32_t>{ZEN_STEP_ERASE_FLASH, ZEN_STEP_PROGRAM_FLASH}));
    EXPECT_EQ(bench.targetMemory(10001, bench.image().size()), bench.image());
}

TEST_F(ZentiqSession, DefaultStepsComeAsStepCodes) {
    bench.plug({{10001}});
    ASSERT_TRUE(ZEN_StartSession()) << errorText();
    ASSERT_TRUE(ZEN_SetDevice(kDevice)) << errorText();
    int32_t count = 0;
    ASSERT_TRUE(ZEN_GetDefaultProgrammingSteps(nullptr, 0, &count)) << errorText();
    ASSERT_EQ(count, 19); // every driver step id once
    std::vector<int32_t> codes(19, -1);
    // Room for fewer than all: the rest stays untouched.
    ASSERT_TRUE(ZEN_GetDefaultProgrammingSteps(codes.data(), 4, &count));
    EXPECT_EQ(count, 19);
    // The driver lists erase, blank check, program, verify first.
    EXPECT_EQ(std::vector<int32_t>(codes.begin(), codes.begin() + 5),
              (std::vector<int32_t>{ZEN_STEP_ERASE_FLASH, ZEN_STEP_BLANK_CHECK_FLASH, ZEN_STEP_PROGRAM_FLASH,
                                    ZEN_STEP_VERIFY_FLASH, -1}));
}

TEST_F(ZentiqSession, DeviceListAndDeviceChoice) {
    bench.plug({{10001}});
    ASSERT_TRUE(ZEN_StartSession()) << errorText();
    ZEN_DeviceEntry entries[2];
    std::memset(entries, 0x55, sizeof entries);
    int32_t count = 0;
    ASSERT_TRUE(ZEN_GetDeviceList(entries, 2, &count)) << errorText();
    EXPECT_EQ(count, 3); // all devices are counted, only two fit
    EXPECT_STREQ(entries[0].deviceName, "MC9S12NE64");
    EXPECT_STREQ(entries[0].familyName, "HCS12(X)");
    EXPECT_STREQ(entries[1].familyName, "HCS12(X)");

    EXPECT_TRUE(ZEN_SetDevice("mc9s12ne64")) << errorText(); // letter case does not matter
    // Listing again would unload the chosen device's driver under the session.
    EXPECT_EQ(ZEN_GetDeviceList(entries, 2, &count), 0);
    EXPECT_EQ(errorText(), "Configuration Error\r\nDevice already specified.");

    char version[1024] = {};
    ZEN_GetVersion(version);
    EXPECT_EQ(std::string(version).rfind("Zentiq.dll=v. 1.01\r\nMorvane.dll=v. 1.00", 0), 0u) << version;
}

TEST_F(ZentiqSession, BufferChecksumLeavesTheReservedBytesOut) {
    bench.plug({{10001}});
    ASSERT_TRUE(ZEN_StartSession()) << errorText();
    ASSERT_TRUE(ZEN_SetDevice(kDevice)) << errorText();
    ASSERT_TRUE(ZEN_LoadFileIntoBuffer(bench.imagePath().c_str(), 0, 0, kImageAddress)) << errorText();

    uint32_t expected = 0;
    for (size_t i = 0; i < bench.image().size(); ++i)
        if (i < kReservedFirst || i > kReservedLast) expected += bench.image()[i];
    int32_t checksum = -1;
    ASSERT_TRUE(ZEN_GetBufferChecksum(&checksum)) << errorText();
    EXPECT_EQ(checksum, static_cast<int32_t>(expected & 0xFFFF));

    // A write into the reserved field leaves the checksum alone; one outside it changes it.
    const uint8_t bytes[2] = {0x00, 0x01};
    ASSERT_TRUE(ZEN_WriteDataToBuffer(0xFF00, bytes, 2)) << errorText();
    ASSERT_TRUE(ZEN_GetBufferChecksum(&checksum));
    EXPECT_EQ(checksum, static_cast<int32_t>(expected & 0xFFFF));
    uint8_t back[2] = {};
    ASSERT_TRUE(ZEN_ReadDataFromBuffer(0xFF00, back, 2)) << errorText();
    EXPECT_EQ(0, std::memcmp(back, bytes, 2));
    ASSERT_TRUE(ZEN_WriteDataToBuffer(kImageAddress, bytes, 2));
    ASSERT_TRUE(ZEN_GetBufferChecksum(&checksum));
    expected += bytes[0] + bytes[1] - bench.image()[0] - bench.image()[1];
    EXPECT_EQ(checksum, static_cast<int32_t>(expected & 0xFFFF));
}

TEST_F(ZentiqSession, InstrumentsHeldElsewhereAreReportedBusy) {
    bench.plug({{10001, true}, {10002}});
    ASSERT_TRUE(ZEN_StartSession()) << errorText();
    ZEN_ConnectedInstrument found[4] = {};
    int32_t count = 0;
    ASSERT_TRUE(ZEN_GetInstrumentsConnected(found, 4, &count)) << errorText();
    ASSERT_EQ(count, 2);
    EXPECT_EQ(found[0].serialNumber, 10001);
    EXPECT_NE(found[0].busy, 0);
    EXPECT_EQ(found[1].serialNumber, 10002);
    EXPECT_EQ(found[1].busy, 0);
}

TEST_F(ZentiqSession, StatusSaysWorkingOnceAfterTheRunThenTheResult) {
    bench.plug({{10001}});
    ASSERT_TRUE(openProgrammingSession(bench)) << errorText();
    ASSERT_TRUE(configureInstruments({10001})) << errorText();
    ASSERT_TRUE(ZEN_StartProgramming(1)) << errorText();
    ASSERT_TRUE(EventRecorder::instance().waitForEnds(1, 30s));
    // The worker hands its result back right after the end event; give it ample time.
    std::this_thread::sleep_for(500ms);
    ZEN_Status status{};
    ASSERT_TRUE(ZEN_GetInstrumentStatus(1, &status));
    EXPECT_EQ(status.code, ZEN_STATUS_WORKING);
    ASSERT_TRUE(ZEN_GetInstrumentStatus(1, &status));
    EXPECT_EQ(status.code, ZEN_STATUS_NO_ERRORS);
    EXPECT_STREQ(status.text, "No Errors");
}

TEST_F(ZentiqSession, FailuresReachTheStatusAndTheCallback) {
    // 10002 has no target on its debug interface: its run fails, the other one's does not.
    bench.plug({{10001}, {10002, false, "none"}});
    ASSERT_TRUE(openProgrammingSession(bench)) << errorText();
    ASSERT_TRUE(configureInstruments({10001, 10002})) << errorText();
    ASSERT_TRUE(ZEN_StartProgramming(1) && ZEN_StartProgramming(2)) << errorText();

    EXPECT_TRUE(ranWithoutErrors(1));
    const ZEN_Status failed = waitForResult(2);
    EXPECT_EQ(failed.code, 8); // result kind 5, target not responding
    EXPECT_STRNE(failed.text, "");
    const std::vector<Event> events = eventsOf(2);
    const auto error =
        std::find_if(events.begin(), events.end(), [](const Event& e) { return e.type == ZEN_EVENT_ERROR; });
    ASSERT_NE(error, events.end());
    EXPECT_EQ(error->text, failed.text);

    // An instrument pulled out after configuration: the driver's error, as a device error.
    bench.plug({{10001}});
    ASSERT_TRUE(ZEN_ReadDeviceMemory(2));
    const ZEN_Status gone = waitForResult(2);
    EXPECT_EQ(gone.code, ZEN_STATUS_DEVICE_ERROR);
    EXPECT_STRNE(gone.text, "");
}

TEST_F(ZentiqSession, ReadDeviceMemoryFillsTheBufferFromTheTarget) {
    bench.plug({{10001}});
    ASSERT_TRUE(openProgrammingSession(bench)) << errorText();
    ASSERT_TRUE(configureInstruments({10001})) << errorText();
    const uint8_t marker[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_TRUE(usb_sim_write_target("10001", 0x8000, marker, 4));
    ASSERT_TRUE(ZEN_ReadDeviceMemory(1)) << errorText();
    EXPECT_TRUE(ranWithoutErrors(1));
    uint8_t read[4] = {};
    ASSERT_TRUE(ZEN_ReadDataFromBuffer(0x8000, read, 4)) << errorText();
    EXPECT_EQ(0, std::memcmp(read, marker, 4));
}

TEST_F(ZentiqSession, StartButtonPressIsReadOnce) {
    bench.plug({{10001}, {10002}});
    ASSERT_TRUE(openProgrammingSession(bench)) << errorText();
    ASSERT_TRUE(configureInstruments({10001, 10002})) << errorText();
    ASSERT_TRUE(usb_sim_press_start("10002"));

    int32_t pressed = -1;
    ZEN_Status status{};
    ASSERT_TRUE(ZEN_GetButtonStatus(1, &pressed, &status)) << errorText();
    EXPECT_EQ(pressed, 0); // the other instrument's button
    EXPECT_STREQ(status.text, "No Errors");
    ASSERT_TRUE(ZEN_GetButtonStatus(2, &pressed, &status)) << errorText();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(status.code, ZEN_STATUS_NO_ERRORS);
    ASSERT_TRUE(ZEN_GetButtonStatus(2, &pressed, &status));
    EXPECT_EQ(pressed, 0);

    // While the instrument programs, the button is not read and the outputs stay as they were.
    EventRecorder::instance().holdAtStart();
    ASSERT_TRUE(ZEN_StartProgramming(2));
    ASSERT_TRUE(EventRecorder::instance().waitUntilHeld(30s));
    pressed = -1;
    status.code = -1;
    ASSERT_TRUE(ZEN_GetButtonStatus(2, &pressed, &status));
    EXPECT_EQ(pressed, -1);
    EXPECT_EQ(status.code, -1);
    EventRecorder::instance().release();
    EXPECT_TRUE(ranWithoutErrors(2));

    // A button read on an instrument that is gone reports the driver's error.
    bench.plug({{10002}});
    ASSERT_TRUE(ZEN_GetButtonStatus(1, &pressed, &status)) << errorText();
    EXPECT_EQ(status.code, ZEN_STATUS_DEVICE_ERROR);
    EXPECT_STRNE(status.text, "");
}

TEST_F(ZentiqSession, ReconfiguringHandsTheSlotsToTheNewInstruments) {
    bench.plug({{10001}, {10002}});
    ASSERT_TRUE(openProgrammingSession(bench)) << errorText();
    ASSERT_TRUE(configureInstruments({10001, 10002})) << errorText();
    ASSERT_TRUE(ZEN_StartProgramming(1) && ZEN_StartProgramming(2)) << errorText();
    EXPECT_TRUE(ranWithoutErrors(1));
    EXPECT_TRUE(ranWithoutErrors(2));

    // Logical ID 1 now means 10002, whose old worker still holds its port: it must let go first.
    ASSERT_TRUE(configureInstruments({10002})) << errorText();
    const int32_t before1 = usb_sim_command_count("10001");
    const int32_t before2 = usb_sim_command_count("10002");
    EventRecorder::instance().clear();
    ASSERT_TRUE(ZEN_StartProgramming(1)) << errorText();
    EXPECT_TRUE(ranWithoutErrors(1));
    EXPECT_EQ(usb_sim_command_count("10001"), before1);
    EXPECT_GT(usb_sim_command_count("10002"), before2);
    EXPECT_FALSE(eventsOf(1).empty());
    ZEN_Status status{};
    EXPECT_EQ(ZEN_GetInstrumentStatus(2, &status), 0);
    EXPECT_EQ(errorText(), "Invalid Serial Number");
}
