// The HCS12(X) family driver, loaded by Morvane with dlopen and driven through Morvane's exports
// against instruments on the simulated bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "morvane.h"
#include "morvane_fixture.h"
#include "usb_sim/usb_sim.h"

namespace {

using ::testing::HasSubstr;

// A settings text that must be accepted as is, with its key=value pairs written one after another
// and no separator between them.
const char* const kPageSettings =
    "FREQ_SET=0FREQ_VAL=8000000CLKSW=1FAST_PROG=1VOUT=0.0FAST_PLL=50000000NOMOD_EE=0RST_DLY=20";

// One callback call as recorded; step and percent stay -1 for anything but a progress event, and
// thread records which thread the driver called back on.
struct Event {
    int32_t serial;
    int32_t type;
    int32_t step;
    int32_t percent;
    std::string text;
    std::thread::id thread;
};

// Shared by every thread the driver calls back on, so each access goes through eventsMutex.
std::mutex eventsMutex;
std::vector<Event> events;

// How data is read depends on the event type: for progress it holds the step id then the percent,
// for an error it points to the message text, and for other types it is not read.
void recordEvent(int32_t serial, int32_t type, int32_t* data) {
    Event event{serial, type, -1, -1, {}, std::this_thread::get_id()};
    if (type == VXL_EVENT_PROGRESS) {
        event.step = data[0];
        event.percent = data[1];
    }
    if (type == VXL_EVENT_ERROR) event.text = reinterpret_cast<const char*>(data);
    std::lock_guard<std::mutex> lock(eventsMutex);
    events.push_back(event);
}

// Returns everything recorded so far and leaves the list empty, so each test sees only the events
// of its own calls.
std::vector<Event> takeEvents() {
    std::lock_guard<std::mutex> lock(eventsMutex);
    return std::exchange(events, {});
}

class Hcs12Driver : public morvane_testing::MorvaneFixture {
  protected:
    // Each test starts with the driver loaded, a session open for MC9S12NE64 and the recorder
    // installed; the events from setup are dropped so checks count from a clean list.
    void SetUp() override {
        MorvaneFixture::SetUp();
        install("DrvHCS12.so", "DrvHCS12.so");
        ASSERT_EQ(MOR_Init(), 1) << takeError();
        ASSERT_EQ(MOR_LoadFamilyDriver("HCS12(X)"), 1) << takeError();
        ASSERT_EQ(MOR_OpenSession(VXL_INSTRUMENT_TYPE, "MC9S12NE64"), 1) << takeError();
        ASSERT_EQ(MOR_SetCallBack(recordEvent), 1);
        takeEvents();
    }
    // The port is closed and the callback cleared before the session closes, so no event reaches
    // the recorder after the test's own checks.
    void TearDown() override {
        MOR_CloseInstrumentPort();
        MOR_SetCallBack(nullptr);
        MOR_CloseSession();
        MorvaneFixture::TearDown();
    }

    // Every call overwrites the same file. The stream is a temporary that is destroyed at the end
    // of the statement, so the bytes are flushed and closed before the path is handed to the
    // driver.
    std::string writeImage(const std::vector<uint8_t>& bytes) {
        const std::string path = bus.directory() + "/image.bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    // An image over the whole flash window: a counting pattern with an erased gap.
    static std::vector<uint8_t> sampleImage() {
        // 0xC000 bytes is the whole window from 0x4000 to 0xFFFF. Byte i holds (i * 7 + 3) mod
        // 256, e.g. 3 at 0x4000 and 6 at i = 37; the erased gap covers addresses 0x5000 to 0x5FFF
        // when loaded at 0x4000.
        std::vector<uint8_t> image(0xC000);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i * 7 + 3);
        std::fill(image.begin() + 0x1000, image.begin() + 0x2000, uint8_t(0xFF));
        return image;
    }

    // Steps as the application asks for them: every step of the default list enabled.
    static std::vector<VxlStepPair> allSteps() {
        // The list fills VXL_STEP_LIST_CAPACITY entries; only entries before the end mark are
        // enabled, so the end mark keeps its own enabled value.
        std::vector<VxlStepPair> steps(VXL_STEP_LIST_CAPACITY);
        EXPECT_EQ(MOR_GetStepsList(VXL_STEP_LIST_DEFAULT, steps.data()), 1);
        for (auto& step : steps)
            if (step.stepId != VXL_STEP_LIST_END) step.enabled = 1;
        return steps;
    }

    // Builds an enabled list of exactly the given steps, closed by the end mark the driver needs
    // to stop reading.
    static std::vector<VxlStepPair> only(std::initializer_list<int32_t> ids) {
        std::vector<VxlStepPair> steps;
        for (int32_t id : ids)
            steps.push_back({id, 1});
        steps.push_back({VXL_STEP_LIST_END, 0});
        return steps;
    }

    // A programming run as a worker makes it; returns Exec's result and fills `result`.
    static int32_t program(int32_t serial, const std::vector<VxlStepPair>& steps,
                           VxlProgrammingResult& result) {
        // -1 tells apart a run that could not start from Exec's own 0. End and the result read
        // still happen after a failed Exec, so the result describes that run.
        if (!MOR_OpenInstrumentPort(serial) || !MOR_StartProgramming(VXL_MODE_PROGRAM)) return -1;
        const int32_t exec = MOR_ExecDeviceProgramming(steps.data());
        MOR_EndProgramming();
        MOR_GetProgrammingResult(&result);
        return exec;
    }

    // Reads the whole flash window of the simulated target, for comparison with an image of the
    // same 0xC000 bytes.
    static std::vector<uint8_t> target(const char* serial) {
        std::vector<uint8_t> memory(0xC000);
        EXPECT_EQ(usb_sim_read_target(serial, 0x4000, memory.data(), int32_t(memory.size())), 1);
        return memory;
    }
};

TEST_F(Hcs12Driver, InfoTextsGiveVersionDateAndFamily) {
    char text[MOR_INFO_TEXT_SIZE];
    ASSERT_EQ(MOR_GetDriverInfoText(MOR_INFO_VERSION, text), 1);
    EXPECT_STREQ(text, "2.10");
    ASSERT_EQ(MOR_GetDriverInfoText(MOR_INFO_DATE, text), 1);
    EXPECT_STREQ(text, "11/20/26");
    ASSERT_EQ(MOR_GetDriverInfoText(MOR_INFO_FAMILY, text), 1);
    EXPECT_STREQ(text, "HCS12(X)");
    // 3 is not one of the info ids, so the call fails.
    EXPECT_EQ(MOR_GetDriverInfoText(3, text), 0);
}

TEST_F(Hcs12Driver, DeviceListForVexelHoldsTheSensorsController) {
    // The driver fills a null-terminated array of names; the zero fill keeps the loop below
    // stopping even if fewer slots are written.
    char* names[MOR_DEVICE_LIST_CAPACITY] = {};
    ASSERT_EQ(MOR_GetDeviceList(names, VXL_INSTRUMENT_TYPE), 1);
    std::vector<std::string> devices;
    for (char** name = names; *name; ++name)
        devices.push_back(*name);
    EXPECT_THAT(devices, ::testing::Contains("MC9S12NE64"));
    // An unknown instrument type fails and leaves no name in the first slot.
    EXPECT_EQ(MOR_GetDeviceList(names, "Other"), 0);
    EXPECT_EQ(names[0], nullptr);
}

TEST_F(Hcs12Driver, DefaultStepListHoldsEveryIdOnceThenTheEndMark) {
    VxlStepPair steps[VXL_STEP_LIST_CAPACITY];
    ASSERT_EQ(MOR_GetStepsList(VXL_STEP_LIST_DEFAULT, steps), 1);
    std::multiset<int32_t> ids;
    // Every slot before the last is collected; comparing multisets checks both that each id 0 to
    // 18 appears once and that nothing else does, which passes only when capacity minus one is 19.
    for (int i = 0; i < VXL_STEP_LIST_CAPACITY - 1; ++i)
        ids.insert(steps[i].stepId);
    std::multiset<int32_t> expected;
    for (int32_t id = 0; id <= 18; ++id)
        expected.insert(id);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(steps[VXL_STEP_LIST_CAPACITY - 1].stepId, VXL_STEP_LIST_END);
    // 1 is not a known list id, so the call fails.
    EXPECT_EQ(MOR_GetStepsList(1, steps), 0);
}

TEST_F(Hcs12Driver, SettingsTextsAreParsed) {
    EXPECT_EQ(MOR_SetSettings(kPageSettings), 1) << takeError();
    // Semicolons, spaces and newlines are all accepted between pairs.
    EXPECT_EQ(MOR_SetSettings("FREQ_SET=1; FREQ_VAL=16000000\nVOUT=5.0"), 1) << takeError();
    // Each bad text breaks a different rule: a value out of its set, an unknown key, an empty
    // value, trailing junk in a number, a voltage out of range and a pair without '='.
    for (const char* bad : {"FREQ_SET=2", "BOGUS=1", "FREQ_VAL=", "FREQ_VAL=12x", "VOUT=9.9", "CLKSW1"}) {
        EXPECT_EQ(MOR_SetSettings(bad), 0) << bad;
        EXPECT_THAT(takeError(), HasSubstr("Invalid communication settings")) << bad;
    }
}

TEST_F(Hcs12Driver, RawImageLoadsAtTheGivenAddressOverAnErasedBuffer) {
    // These two bytes are written first to show that the load below erases the whole buffer, not
    // only the bytes the file covers.
    ASSERT_EQ(MOR_WriteDataToSession(0xF000, "\x01\x02", 2), 1);
    ASSERT_EQ(MOR_LoadFileToSession(writeImage({0xAA, 0xBB, 0xCC}).c_str(), 0, 0, 0x4000), 1) << takeError();
    uint8_t bytes[4] = {};
    ASSERT_EQ(MOR_ReadDataFromSession(0x4000, bytes, 4), 1);
    // The fourth byte was not in the three-byte file, so it reads as erased.
    EXPECT_THAT(bytes, ::testing::ElementsAre(0xAA, 0xBB, 0xCC, 0xFF));
    ASSERT_EQ(MOR_ReadDataFromSession(0xF000, bytes, 2), 1);
    EXPECT_THAT(std::vector<uint8_t>(bytes, bytes + 2), ::testing::ElementsAre(0xFF, 0xFF));

    uint32_t info[MOR_MEMORY_SPACE_INFO_WORDS] = {};
    ASSERT_EQ(MOR_GetMemorySpaceInfo(0, info), 1);
    EXPECT_EQ(info[0], 0x4000u);
    EXPECT_EQ(info[1], 0xFFFFu);
    // 0xFF0D lies in 0xFF00-0xFF0F; 0xFEFF is the byte just before the reserved range.
    EXPECT_EQ(MOR_IsReservedAddress(0, 0xFF0D), 1);
    EXPECT_EQ(MOR_IsReservedAddress(0, 0xFEFF), 0);
}

TEST_F(Hcs12Driver, ImagesThatDoNotFitAreRefused) {
    const std::string full = writeImage(std::vector<uint8_t>(0xC000, 0x11));
    // 0xC000 bytes at 0x4000 end exactly at 0xFFFF, so this fits.
    EXPECT_EQ(MOR_LoadFileToSession(full.c_str(), 0, 0, 0x4000), 1) << takeError();
    // Starting one byte later leaves room for 0x10000 - 0x4001 = 0xBFFF bytes, one short.
    EXPECT_EQ(MOR_LoadFileToSession(full.c_str(), 0, 0, 0x4001), 0);
    // One byte more than the flash is refused by the size check whatever the address.
    EXPECT_EQ(MOR_LoadFileToSession(writeImage(std::vector<uint8_t>(0xC001)).c_str(), 0, 0, 0x4000), 0);
    EXPECT_EQ(MOR_LoadFileToSession((bus.directory() + "/none.bin").c_str(), 0, 0, 0x4000), 0);
    // Format 1 is not the raw binary format.
    EXPECT_EQ(MOR_LoadFileToSession(full.c_str(), 1, 0, 0x4000), 0);
    uint8_t byte = 0;
    // 0x3FFF is just below the window; 0xFFFF with a count of 2 runs one byte past its end.
    EXPECT_EQ(MOR_ReadDataFromSession(0x3FFF, &byte, 1), 0);
    EXPECT_EQ(MOR_ReadDataFromSession(0xFFFF, &byte, 2), 0);
}

TEST_F(Hcs12Driver, ProgrammingWritesTheTargetAndReportsEachStepFromTheCallingThread) {
    const std::vector<uint8_t> image = sampleImage();
    ASSERT_EQ(MOR_LoadFileToSession(writeImage(image).c_str(), 0, 0, 0x4000), 1) << takeError();
    const std::vector<VxlStepPair> steps = allSteps();
    VxlProgrammingResult result{};
    // The default sample image leaves no byte out, so the target must match it byte for byte
    // afterwards.
    ASSERT_EQ(program(4711, steps, result), 1) << takeError();
    EXPECT_EQ(result.resultCode, 0);
    EXPECT_STREQ(result.text, "Device programmed successfully.");
    EXPECT_EQ(target("4711"), image);

    const std::vector<Event> seen = takeEvents();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().type, VXL_EVENT_START);
    EXPECT_EQ(seen.back().type, VXL_EVENT_END);
    std::vector<int32_t> completed;
    // Every event must carry the serial of the run and come from the calling thread, not a driver
    // thread.
    for (const Event& event : seen) {
        EXPECT_EQ(event.serial, 4711);
        EXPECT_EQ(event.thread, std::this_thread::get_id());
        EXPECT_NE(event.type, VXL_EVENT_ERROR) << event.text;
        if (event.type == VXL_EVENT_PROGRESS && event.percent == 100) completed.push_back(event.step);
    }
    std::vector<int32_t> listed;
    for (const auto& step : steps)
        if (step.stepId != VXL_STEP_LIST_END) listed.push_back(step.stepId);
    // A step counts as done when it reports 100 percent; the done steps must match the enabled
    // list one to one and in list order.
    EXPECT_EQ(completed, listed);
}

TEST_F(Hcs12Driver, ProgressOfAStepRisesFromZeroToHundred) {
    ASSERT_EQ(MOR_LoadFileToSession(writeImage(sampleImage()).c_str(), 0, 0, 0x4000), 1) << takeError();
    VxlProgrammingResult result{};
    ASSERT_EQ(program(4711, only({VXL_STEP_ERASE_FLASH, VXL_STEP_PROGRAM_FLASH}), result), 1) << takeError();
    std::vector<int32_t> percents;
    for (const Event& event : takeEvents())
        if (event.type == VXL_EVENT_PROGRESS && event.step == VXL_STEP_PROGRAM_FLASH)
            percents.push_back(event.percent);
    // At least three values, so there is a step between the first 0 and the last 100.
    ASSERT_GE(percents.size(), 3u);
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

// One failing run: steps is the enabled list to run, and resultCode and text are what the
// programming result and the error event must show.
struct FailureCase {
    const char* name;
    const char* bus;  // description of instrument 4711
    bool dirtyTarget; // the target's flash holds old data
    std::vector<int32_t> steps;
    int32_t resultCode;
    const char* text;
};

class Hcs12DriverFailure : public Hcs12Driver, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Hcs12DriverFailure, EndsWithResultCodeErrorEventAndEnd) {
    const FailureCase& c = GetParam();
    bus.describe(c.bus);
    if (c.dirtyTarget) {
        // Zero bytes over the whole window, so the target's first address, 0x4000, is already not
        // erased.
        const std::vector<uint8_t> old(0xC000, 0x00);
        ASSERT_EQ(usb_sim_write_target("4711", 0x4000, old.data(), int32_t(old.size())), 1);
    }
    ASSERT_EQ(MOR_LoadFileToSession(writeImage(sampleImage()).c_str(), 0, 0, 0x4000), 1) << takeError();
    std::vector<VxlStepPair> steps;
    for (int32_t id : c.steps)
        steps.push_back({id, 1});
    steps.push_back({VXL_STEP_LIST_END, 0});
    VxlProgrammingResult result{};
    // Exec still returns 1: a failing step ends the run with a failure result rather than failing
    // the call.
    ASSERT_EQ(program(4711, steps, result), 1) << takeError();
    EXPECT_EQ(result.resultCode, c.resultCode);
    EXPECT_STREQ(result.text, c.text);

    const std::vector<Event> seen = takeEvents();
    ASSERT_GE(seen.size(), 3u);
    // The error event comes just before the end event and carries the same text as the result.
    EXPECT_EQ(seen[seen.size() - 2].type, VXL_EVENT_ERROR);
    EXPECT_EQ(seen[seen.size() - 2].text, c.text);
    EXPECT_EQ(seen.back().type, VXL_EVENT_END);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Hcs12DriverFailure,
    ::testing::Values(FailureCase{"NoTarget",
                                  "serial=4711; target=none\n",
                                  false,
                                  {VXL_STEP_ERASE_FLASH},
                                  VXL_RESULT_TARGET_NOT_RESPONDING,
                                  "The target does not respond while connecting to the target."},
                      FailureCase{"OtherDevice",
                                  "serial=4711; target=MC9S12C64\n",
                                  false,
                                  {VXL_STEP_ERASE_FLASH},
                                  VXL_RESULT_DEVICE_MISMATCH,
                                  "The target is a MC9S12C64, not a MC9S12NE64."},
                      FailureCase{"NotBlank",
                                  "serial=4711\n",
                                  true,
                                  {VXL_STEP_BLANK_CHECK_FLASH},
                                  VXL_RESULT_BLANK_CHECK_FAILED,
                                  "Blank check failed at address 0x4000."},
                      FailureCase{"ProgramOverOldData",
                                  "serial=4711\n",
                                  true,
                                  {VXL_STEP_PROGRAM_FLASH},
                                  VXL_RESULT_PROGRAM_FAILED,
                                  "Failure while programming the flash at 0x4000."},
                      FailureCase{"VerifyWithoutProgramming",
                                  "serial=4711\n",
                                  false,
                                  {VXL_STEP_ERASE_FLASH, VXL_STEP_VERIFY_FLASH},
                                  VXL_RESULT_VERIFY_FAILED,
                                  "Verify failed at address 0x4000."}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(Hcs12Driver, InstrumentUnpluggedDuringTheRunFailsTheCall) {
    ASSERT_EQ(MOR_OpenInstrumentPort(4711), 1) << takeError();
    ASSERT_EQ(MOR_StartProgramming(VXL_MODE_PROGRAM), 1);
    // An empty description removes every instrument from the bus after the port is already open.
    bus.describe("");
    const std::vector<VxlStepPair> steps = only({VXL_STEP_ERASE_FLASH});
    // Losing the link is the case where Exec itself returns 0, and the result then records an
    // instrument failure.
    EXPECT_EQ(MOR_ExecDeviceProgramming(steps.data()), 0);
    EXPECT_EQ(takeError(), "Communication with the instrument lost while connecting to the target.");
    VxlProgrammingResult result{};
    ASSERT_EQ(MOR_GetProgrammingResult(&result), 1);
    EXPECT_EQ(result.resultCode, VXL_RESULT_INSTRUMENT_FAILED);
}

TEST_F(Hcs12Driver, HeldOrUnknownInstrumentCannotBeOpened) {
    // Instrument 4711 is marked held, so it cannot be opened; 99 is not on the bus at all; 4712 is
    // free.
    bus.describe("serial=4711; held=1\nserial=4712\n");
    EXPECT_EQ(MOR_OpenInstrumentPort(4711), 0);
    EXPECT_EQ(takeError(), "Instrument 4711 not found, or used by another application.");
    EXPECT_EQ(MOR_OpenInstrumentPort(99), 0);
    EXPECT_EQ(MOR_OpenInstrumentPort(4712), 1) << takeError();
}

// Threads that open their instruments at the same moment must not shut each other out, nor be shut
// out by an enumeration running meanwhile.
TEST_F(Hcs12Driver, ThreadsOpenTheirOwnInstrumentsAtOnce) {
    // Eight instruments with serials 800 to 807, one for each thread, opened and closed 300 times
    // each.
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::string description;
    for (int i = 0; i < kThreads; ++i)
        description += "serial=" + std::to_string(800 + i) + "\n";
    bus.describe(description);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([i, &failures] {
            for (int round = 0; round < kRounds; ++round) {
                if (!MOR_OpenInstrumentPort(800 + i)) ++failures;
                MOR_CloseInstrumentPort();
            }
        });
    }
    std::vector<VxlInstrumentRecord> records(VXL_INSTRUMENT_BUFFER_RECORDS);
    // The main thread enumerates instruments meanwhile; only the worker threads' opens are
    // counted, and the count is not checked.
    for (int round = 0; round < kRounds; ++round) {
        int32_t count = 0;
        MOR_GetDevicesConnected(VXL_INSTRUMENT_TYPE, records.data(), VXL_INSTRUMENT_BUFFER_RECORDS, &count);
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

TEST_F(Hcs12Driver, CallsWithoutAnOpenPortFail) {
    const std::vector<VxlStepPair> steps = only({VXL_STEP_ERASE_FLASH});
    // Both calls fail with no port open; the error checked is the one left by the last call.
    EXPECT_EQ(MOR_StartProgramming(VXL_MODE_PROGRAM), 0);
    EXPECT_EQ(MOR_ExecDeviceProgramming(steps.data()), 0);
    EXPECT_EQ(takeError(), "No instrument port open.");
    ASSERT_EQ(MOR_OpenInstrumentPort(4711), 1);
    // The port belongs to this thread: another thread has none.
    int32_t other = -1;
    // The call runs on a fresh thread, which has no port of its own, so it returns 0 even though
    // this thread has one open.
    std::thread([&other] { other = MOR_EnableSTARTButton(1); }).join();
    EXPECT_EQ(other, 0);
    // Programming needs the mode set first.
    EXPECT_EQ(MOR_ExecDeviceProgramming(steps.data()), 0);
    // The port is open but the mode was never set, and the error names the call that must come
    // first.
    EXPECT_THAT(takeError(), HasSubstr("MOR_StartProgramming(5)"));
}

TEST_F(Hcs12Driver, StartButtonPressesAreLatchedAndReadOnceWhileEnabled) {
    ASSERT_EQ(MOR_OpenInstrumentPort(4711), 1) << takeError();
    int32_t pressed = -1;
    ASSERT_EQ(usb_sim_press_start("4711"), 1);
    ASSERT_EQ(MOR_ReadSTARTButton(&pressed), 1);
    // A press while the button is disabled reads as not pressed.
    EXPECT_EQ(pressed, 0) << "the button reads pressed while it is disabled";

    // The press is latched until the button is enabled and read.
    ASSERT_EQ(MOR_EnableSTARTButton(1), 1);
    ASSERT_EQ(MOR_ReadSTARTButton(&pressed), 1);
    EXPECT_EQ(pressed, 1);
    // Reading clears the latched press, so the second read gives 0.
    ASSERT_EQ(MOR_ReadSTARTButton(&pressed), 1);
    EXPECT_EQ(pressed, 0);

    // Disabling drops a press that was not read.
    ASSERT_EQ(usb_sim_press_start("4711"), 1);
    // Disabling drops the unread press, so enabling again starts clear.
    ASSERT_EQ(MOR_EnableSTARTButton(0), 1);
    ASSERT_EQ(MOR_EnableSTARTButton(1), 1);
    ASSERT_EQ(MOR_ReadSTARTButton(&pressed), 1);
    EXPECT_EQ(pressed, 0);

    // A demo presses the button by creating a control file beside the bus description.
    std::ofstream(bus.path() + ".start-4711").put('\n');
    // Reading picks up the control file as a press and deletes it.
    ASSERT_EQ(MOR_ReadSTARTButton(&pressed), 1);
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(std::ifstream(bus.path() + ".start-4711").good());
}

TEST_F(Hcs12Driver, ReadingTheDeviceFillsTheProgrammingBuffer) {
    const uint8_t firmware[] = {0xDE, 0xAD, 0xBE, 0xEF};
    // Four known bytes in the middle of the target's flash.
    ASSERT_EQ(usb_sim_write_target("4711", 0x8000, firmware, sizeof firmware), 1);
    ASSERT_EQ(MOR_OpenInstrumentPort(4711), 1) << takeError();
    // Reading needs the read mode set, just as programming needs the program mode.
    ASSERT_EQ(MOR_StartProgramming(VXL_MODE_READ), 1);
    ASSERT_EQ(MOR_ReadDeviceMemory(), 1) << takeError();
    ASSERT_EQ(MOR_EndProgramming(), 1);
    VxlProgrammingResult result{};
    ASSERT_EQ(MOR_GetProgrammingResult(&result), 1);
    EXPECT_EQ(result.resultCode, 0);
    uint8_t bytes[sizeof firmware] = {};
    // The read copied the target's flash into the session buffer, where it is fetched back at the
    // same address.
    ASSERT_EQ(MOR_ReadDataFromSession(0x8000, bytes, sizeof bytes), 1);
    EXPECT_EQ(std::memcmp(bytes, firmware, sizeof firmware), 0);
}

} // namespace
