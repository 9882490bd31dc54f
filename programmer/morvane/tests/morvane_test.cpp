// Morvane through its exports: the driver catalogue, loading, and forwarding to real drivers
// loaded with dlopen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "morvane.h"
#include "morvane_fixture.h"
#include "usb_sim/usb_sim.h"

namespace {

using morvane_testing::MorvaneFixture;
using ::testing::HasSubstr;

// Collects names up to the null pointer that familyList() writes after the last one. The zeroed
// array also stops the loop if nothing was written.
std::vector<std::string> familyList() {
    char* list[MOR_FAMILY_LIST_CAPACITY] = {};
    EXPECT_EQ(MOR_GetFamilyList(list), 1);
    std::vector<std::string> names;
    for (char** name = list; *name; ++name)
        names.push_back(*name);
    return names;
}

// Asks the loaded driver's forwarded info-text entry for its version. The text stays empty when no
// driver answers.
std::string loadedVersion() {
    char text[MOR_INFO_TEXT_SIZE] = {};
    MOR_GetDriverInfoText(MOR_INFO_VERSION, text);
    return text;
}

using MorvaneCatalogue = MorvaneFixture;

// Gives the file name for the older build of the same family.
struct SameFamilyCase {
    const char* olderFileName; // sorts before or after the newer one
};

class NewerDriverWins : public MorvaneFixture, public ::testing::WithParamInterface<SameFamilyCase> {};

// Both builds report the same family. Only the later-dated one fills the row, so only it loads and
// appears in the version text, and the older "2.03" appears nowhere.
TEST_P(NewerDriverWins, WhicheverFileComesFirst) {
    install("DrvHCS12.so", "DrvHCS12.so");
    install("DrvHCS12Old.so", GetParam().olderFileName);
    ASSERT_EQ(MOR_Init(), 1) << takeError();
    EXPECT_THAT(familyList(), ::testing::ElementsAre("HCS12(X)"));
    ASSERT_EQ(MOR_LoadFamilyDriver("HCS12(X)"), 1) << takeError();
    EXPECT_EQ(loadedVersion(), "2.10");
    EXPECT_THAT(version(), HasSubstr("\r\nDrvHCS12.so=v. 2.10"));
    EXPECT_THAT(version(), ::testing::Not(HasSubstr("2.03")));
}

// "DrvA_older.so" sorts before "DrvHCS12.so" and "DrvZ_older.so" after it, so the outcome must not
// depend on which file is read first.
INSTANTIATE_TEST_SUITE_P(OlderFirstOrLast, NewerDriverWins,
                         ::testing::Values(SameFamilyCase{"DrvA_older.so"}, SameFamilyCase{"DrvZ_older.so"}));

// Both builds carry the same date. Because offer() replaces a row only for a later date, the file
// catalogued first keeps the row, expected here to be the twin in DrvB.so.
TEST_F(MorvaneCatalogue, EqualDatesKeepTheFirstFileFound) {
    install("DrvHCS12Twin.so", "DrvB.so");
    install("DrvHCS12.so", "DrvC.so");
    ASSERT_EQ(MOR_Init(), 1) << takeError();
    ASSERT_EQ(MOR_LoadFamilyDriver("HCS12(X)"), 1) << takeError();
    EXPECT_EQ(loadedVersion(), "2.10-twin");
}

TEST_F(MorvaneCatalogue, VersionListsMorvaneTolvarAndEachDriver) {
    install("DrvHCS12.so", "DrvHCS12.so");
    ASSERT_EQ(MOR_Init(), 1) << takeError();
    EXPECT_EQ(version(), "Morvane.dll=v. 1.00\r\nTolvar.dll=v. 1.02\r\nDrvHCS12.so=v. 2.10");
}

// A driver whose family matches no row is neither listed nor loadable.
TEST_F(MorvaneCatalogue, UnknownFamilyIsCataloguedNowhere) {
    install("DrvZ80.so", "DrvZ80.so");
    ASSERT_EQ(MOR_Init(), 1) << takeError();
    EXPECT_TRUE(familyList().empty());
    EXPECT_EQ(MOR_LoadFamilyDriver("Z80"), 0);
    EXPECT_EQ(takeError(), "DLL Internal Error\r\nZ80 Driver Not Found!");
}

// One driver without info texts fails the whole catalogue, and only its base name is given as the
// detail.
TEST_F(MorvaneCatalogue, DriverWithoutInfoTextFailsTheCatalogue) {
    install("DrvHCS12.so", "DrvHCS12.so");
    install("DrvNoInfo.so", "DrvNoInfo.so");
    EXPECT_EQ(MOR_Init(), 0);
    EXPECT_EQ(takeError(), "DLL Internal Error\r\nDrvNoInfo.so");
}

// A file that is not a library fails the catalogue in the same way.
TEST_F(MorvaneCatalogue, FileThatIsNoLibraryFailsTheCatalogue) {
    std::ofstream(driverDirectory + "/DrvJunk.so") << "not a library";
    EXPECT_EQ(MOR_Init(), 0);
    EXPECT_EQ(takeError(), "DLL Internal Error\r\nDrvJunk.so");
}

// With no driver file, Init fails without leaving an error. The error query then finds neither a
// pending error nor a driver, so it returns 0 and empties the text.
TEST_F(MorvaneCatalogue, NoDriverFileFailsWithoutNewText) {
    EXPECT_EQ(MOR_Init(), 0);
    char text[MOR_ERROR_TEXT_SIZE] = "untouched";
    EXPECT_EQ(MOR_GetErrorMessage(text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(familyList().empty());
}

// The second Init fails after its reset, so the family list and the version text show no drivers.
TEST_F(MorvaneCatalogue, EveryInitStartsFromAnEmptyTable) {
    install("DrvHCS12.so", "DrvHCS12.so");
    ASSERT_EQ(MOR_Init(), 1) << takeError();
    ASSERT_EQ(familyList().size(), 1u);
    std::filesystem::remove(driverDirectory + "/DrvHCS12.so");
    EXPECT_EQ(MOR_Init(), 0);
    EXPECT_TRUE(familyList().empty());
    EXPECT_EQ(version(), "Morvane.dll=v. 1.00\r\nTolvar.dll=v. 1.02");
}

// The bus is described with no plugged instrument, so Init stops at the instrument count even
// though a driver is installed.
TEST_F(MorvaneCatalogue, NoInstrumentFailsBeforeLookingForDrivers) {
    install("DrvHCS12.so", "DrvHCS12.so");
    bus.describe("serial=1; held=0; plugged=0\n");
    EXPECT_EQ(MOR_Init(), 0);
    EXPECT_EQ(takeError(), "Instrument Error\r\nNo instruments detected.");
}

TEST_F(MorvaneCatalogue, FamilyNamesMatchWithLetterCase) {
    install("DrvHCS12.so", "DrvHCS12.so");
    ASSERT_EQ(MOR_Init(), 1) << takeError();
    EXPECT_EQ(MOR_LoadFamilyDriver("hcs12(x)"), 0);
    EXPECT_EQ(takeError(), "DLL Internal Error\r\nhcs12(x) Driver Not Found!");
    EXPECT_EQ(MOR_LoadFamilyDriver("HC08"), 0); // a known family without a driver
    EXPECT_EQ(takeError(), "DLL Internal Error\r\nHC08 Driver Not Found!");
}

// The catalogue keeps the full path. Removing the file afterwards shows up only at load, with that
// path in angle brackets.
TEST_F(MorvaneCatalogue, DriverFileGoneAfterTheCatalogue) {
    install("DrvHCS12.so", "DrvHCS12.so");
    ASSERT_EQ(MOR_Init(), 1) << takeError();
    std::filesystem::remove(driverDirectory + "/DrvHCS12.so");
    EXPECT_EQ(MOR_LoadFamilyDriver("HCS12(X)"), 0);
    EXPECT_EQ(takeError(), "DLL Internal Error\r\n<" + driverDirectory + "/DrvHCS12.so> Driver Not Found!");
}

using MorvaneForwarding = MorvaneFixture;

// Each forwarded export returns its own fixed default: text outputs are emptied and pointed-to
// values cleared. A later call overwrites the pending error, so the error is taken right after the
// first and the last call.
TEST_F(MorvaneForwarding, WithoutDriverEveryCallGivesItsDefault) {
    MOR_CloseFamilyDriver();
    char text[MOR_INFO_TEXT_SIZE] = "stale";
    EXPECT_EQ(MOR_GetDriverInfoText(MOR_INFO_VERSION, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(takeError(), "DLL Internal Error");

    // This default hands back its second argument.
    EXPECT_EQ(MOR_GetAllocBufferAddress(7, 1234), 1234);
    EXPECT_EQ(MOR_IsSettingsDialogBox(), 1);
    int32_t pressed = 1;
    EXPECT_EQ(MOR_ReadSTARTButton(&pressed), 1);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(MOR_StartProgramming(VXL_MODE_PROGRAM), 1);
    EXPECT_EQ(MOR_SetSettings("FREQ_SET=0"), 0);
    EXPECT_EQ(MOR_OpenInstrumentPort(4711), 0);
    EXPECT_EQ(takeError(), "DLL Internal Error");
    // The error was given out once; without a driver there is nothing further to ask.
    char again[MOR_ERROR_TEXT_SIZE] = "untouched";
    // The pending error was already taken, and there is no driver to ask, so the result is 0 with
    // empty text.
    EXPECT_EQ(MOR_GetErrorMessage(again), 0);
    EXPECT_STREQ(again, "");
}

// Installed under the usual name, a build that lacks MOR_SetSettings loads, but that call fails
// and names the missing entry.
TEST_F(MorvaneForwarding, MissingEntryPointIsNamedInTheError) {
    install("DrvHCS12NoSettings.so", "DrvHCS12.so");
    ASSERT_EQ(MOR_Init(), 1) << takeError();
    ASSERT_EQ(MOR_LoadFamilyDriver("HCS12(X)"), 1) << takeError();
    EXPECT_EQ(MOR_SetSettings("FREQ_SET=0"), 0);
    EXPECT_EQ(takeError(), "DLL Internal Error\r\nMOR_SetSettings");
}

// With nothing pending in Morvane, the driver's own error text is returned unchanged.
TEST_F(MorvaneForwarding, WithoutPendingErrorTheDriversTextIsGiven) {
    install("DrvHCS12.so", "DrvHCS12.so");
    ASSERT_EQ(MOR_Init(), 1) << takeError();
    ASSERT_EQ(MOR_LoadFamilyDriver("HCS12(X)"), 1) << takeError();
    EXPECT_EQ(MOR_OpenSession(VXL_INSTRUMENT_TYPE, "NoSuchChip"), 0);
    EXPECT_EQ(takeError(), "Device \"NoSuchChip\" is not supported.");
}

// Several threads program their own instruments through Morvane at once. Every run waits, from inside
// the driver, until all runs have started: forwarded calls that were serialised would never meet.
TEST_F(MorvaneForwarding, ForwardedCallsRunConcurrently) {
    constexpr int kThreads = 4;
    std::string description;
    for (int i = 0; i < kThreads; ++i)
        description += "serial=" + std::to_string(500 + i) + "; latency_us=200\n";
    bus.describe(description);
    install("DrvHCS12.so", "DrvHCS12.so");
    ASSERT_EQ(MOR_Init(), 1) << takeError();
    ASSERT_EQ(MOR_LoadFamilyDriver("HCS12(X)"), 1) << takeError();
    ASSERT_EQ(MOR_OpenSession(VXL_INSTRUMENT_TYPE, "MC9S12NE64"), 1) << takeError();
    const uint8_t image[64] = {0x12, 0x34, 0x56};
    ASSERT_EQ(MOR_WriteDataToSession(0xC000, image, sizeof image), 1) << takeError();

    static std::mutex mutex;
    static std::condition_variable allStarted;
    static int started;
    static bool met;
    // The callback is a captureless lambda passed as a C function pointer, so its shared state
    // lives in statics that are reset on each run.
    started = 0;
    met = true;
    ASSERT_EQ(MOR_SetCallBack([](int32_t, int32_t event, int32_t*) {
                  if (event != VXL_EVENT_START) return;
                  std::unique_lock<std::mutex> lock(mutex);
                  ++started;
                  allStarted.notify_all();
                  // Each run waits here up to 5 s for all four runs to start. Calls serialised by
                  // Morvane would leave the first run waiting alone, and met would become false.
                  if (!allStarted.wait_for(lock, std::chrono::seconds(5), [] { return started == kThreads; }))
                      met = false;
              }),
              1);

    std::atomic<int> programmed{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < kThreads; ++i) {
        workers.emplace_back([i, &programmed] {
            VxlStepPair steps[VXL_STEP_LIST_CAPACITY];
            VxlProgrammingResult result{};
            // The chain stops at the first failure; programmed counts only runs where every step
            // succeeded and the result code is 0.
            if (MOR_OpenInstrumentPort(500 + i) && MOR_GetStepsList(VXL_STEP_LIST_DEFAULT, steps) &&
                MOR_StartProgramming(VXL_MODE_PROGRAM) && MOR_ExecDeviceProgramming(steps) &&
                MOR_EndProgramming() && MOR_GetProgrammingResult(&result) && result.resultCode == 0)
                ++programmed;
            // The port is closed whether or not the run succeeded.
            MOR_CloseInstrumentPort();
        });
    }
    // Errors, versions and family lists asked meanwhile touch Morvane's own state from this thread.
    for (int i = 0; i < 50; ++i) {
        // These calls run Morvane's own state (the family table and the version text) concurrently
        // with the forwarded calls in the workers.
        char text[MOR_VERSION_TEXT_SIZE];
        MOR_GetVersion(text);
        familyList();
    }
    for (auto& worker : workers)
        worker.join();
    // The callback is cleared before the statics it uses go out of play for later runs.
    MOR_SetCallBack(nullptr);
    EXPECT_TRUE(met) << "the runs did not overlap";
    EXPECT_EQ(programmed, kThreads);
    for (int i = 0; i < kThreads; ++i) {
        uint8_t target[sizeof image] = {};
        // Each simulated target is read back to check that the image reached that instrument.
        ASSERT_EQ(usb_sim_read_target(std::to_string(500 + i).c_str(), 0xC000, target, sizeof target), 1);
        EXPECT_EQ(std::memcmp(target, image, sizeof image), 0) << "instrument " << i;
    }
}

// A call still running in the driver keeps it loaded: unloading stops waiting for it after a moment,
// later calls find no driver, and the driver goes when the call returns. A callback from the driver
// may call Morvane meanwhile.
TEST_F(MorvaneForwarding, ARunningCallKeepsItsDriverUntilItReturns) {
    bus.describe("serial=600\n");
    install("DrvHCS12.so", "DrvHCS12.so");
    ASSERT_EQ(MOR_Init(), 1) << takeError();
    ASSERT_EQ(MOR_LoadFamilyDriver("HCS12(X)"), 1) << takeError();
    ASSERT_EQ(MOR_OpenSession(VXL_INSTRUMENT_TYPE, "MC9S12NE64"), 1) << takeError();
    const uint8_t image[64] = {0x5A, 0xA5};
    ASSERT_EQ(MOR_WriteDataToSession(0xC000, image, sizeof image), 1) << takeError();

    // The run stops in its start event until the test lets it go.
    static std::mutex mutex;
    static std::condition_variable changed;
    static bool running, mayGoOn;
    static std::string versionInCallback;
    running = mayGoOn = false;
    versionInCallback.clear();
    MOR_SetCallBack([](int32_t, int32_t event, int32_t*) {
        if (event != VXL_EVENT_START) return;
        // A call back into Morvane from inside a forwarded driver call. It works because no lock
        // is held across forwarding.
        const std::string version = loadedVersion();
        std::unique_lock<std::mutex> lock(mutex);
        versionInCallback = version;
        running = true;
        changed.notify_all();
        // This holds the driver call open until the test allows it to go on, bounded at 20 s so
        // that a failure cannot hang the program.
        changed.wait_for(lock, std::chrono::seconds(20), [] { return mayGoOn; });
    });
    std::atomic<int32_t> execResult{-1};
    std::thread worker([&execResult] {
        VxlStepPair steps[VXL_STEP_LIST_CAPACITY];
        MOR_OpenInstrumentPort(600);
        MOR_GetStepsList(VXL_STEP_LIST_DEFAULT, steps);
        MOR_StartProgramming(VXL_MODE_PROGRAM);
        execResult = MOR_ExecDeviceProgramming(steps);
        MOR_EndProgramming();
        MOR_CloseInstrumentPort();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Closing must start only once the run is inside the driver.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [] { return running; }));
    }

    // The close runs on its own thread, so an unload that never returned would fail the check
    // below instead of hanging this thread.
    auto closed = std::async(std::launch::async, [] { return MOR_CloseFamilyDriver(); });
    const bool closedWhileRunning = closed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(closedWhileRunning) << "unloading waits for a call that does not return";
    // The driver is already detached, so this call finds none and leaves only the bare error
    // title.
    EXPECT_EQ(MOR_SetSettings("FREQ_SET=0"), 0);
    EXPECT_EQ(takeError(), "DLL Internal Error");
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Releases the stalled run; its return drops the last hold, which unloads the abandoned
        // driver.
        mayGoOn = true;
        changed.notify_all();
    }
    worker.join();
    // Close reports 1 even though it left the driver loaded for the running call.
    EXPECT_EQ(closed.get(), 1);
    EXPECT_EQ(versionInCallback, "2.10");
    EXPECT_EQ(execResult, 1); // the driver was still there when the run went on
    uint8_t target[sizeof image] = {};
    ASSERT_EQ(usb_sim_read_target("600", 0xC000, target, sizeof target), 1);
    EXPECT_EQ(std::memcmp(target, image, sizeof image), 0);
    // After the run returned, no driver is loaded, so this export hands back its second argument.
    EXPECT_EQ(MOR_GetAllocBufferAddress(1, 2), 2);
}

// A driver may leave out entry points that have defaults. Threads calling them at once each get the
// default; the pending error names a missing entry point or is already taken by another thread.
TEST_F(MorvaneForwarding, ADriverWithOnlyItsInfoTextsGivesEveryThreadTheDefaults) {
    install("DrvInfoOnly.so", "DrvInfoOnly.so");
    ASSERT_EQ(MOR_Init(), 1) << takeError();
    ASSERT_EQ(MOR_LoadFamilyDriver("HCS12(X)"), 1) << takeError();
    // Loading calls MOR_InitDelay, which this driver lacks, so an error is left pending while the
    // load still succeeds.
    EXPECT_EQ(takeError(), "DLL Internal Error\r\nMOR_InitDelay"); // called by the load
    EXPECT_EQ(loadedVersion(), "1.00-info");

    struct DefaultCase {
        int32_t (*call)();
        int32_t expected;
    };
    // Each case has the default that its export gives when the loaded driver lacks the entry
    // point.
    static const DefaultCase cases[] = {
        {[] { return MOR_IsSettingsDialogBox(); }, 1},
        {[] { return MOR_GetAllocBufferAddress(7, 1234); }, 1234},
        {[] {
             int32_t pressed = 1;
             return MOR_ReadSTARTButton(&pressed) == 1 && pressed == 0 ? 1 : 0;
         },
         1},
        {[] { return MOR_StartProgramming(VXL_MODE_PROGRAM); }, 1},
        {[] { return MOR_EndProgramming(); }, 1},
        {[] { return MOR_CustomOperation(3); }, 1},
        {[] { return MOR_SetSettings("FREQ_SET=0"); }, 0},
        {[] { return MOR_OpenInstrumentPort(4711); }, 0},
        {[] { return MOR_ExecDeviceProgramming(nullptr); }, 0},
    };
    std::atomic<int> wrongResults{0}, wrongErrors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Eight threads each run 2000 rounds, so the holds and the pending error are contended
            // heavily.
            for (int round = 0; round < 2000; ++round) {
                for (const DefaultCase& c : cases)
                    if (c.call() != c.expected) ++wrongResults;
                char text[MOR_ERROR_TEXT_SIZE] = "stale";
                const int32_t length = MOR_GetErrorMessage(text);
                // Nothing pending is valid: another thread may have taken the error, and this
                // driver has no error entry to ask.
                const bool none = length == 0 && text[0] == '\0';
                // 24 is the length of "DLL Internal Error\r\nMOR_", so any given text must name
                // some missing entry point.
                if (!none && std::strncmp(text, "DLL Internal Error\r\nMOR_", 24) != 0) ++wrongErrors;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrongResults, 0);
    EXPECT_EQ(wrongErrors, 0);
    // Once the threads are done, a single call leaves its own error, naming exactly its missing
    // entry.
    EXPECT_EQ(MOR_SetSettings("FREQ_SET=0"), 0);
    EXPECT_EQ(takeError(), "DLL Internal Error\r\nMOR_SetSettings");
}

} // namespace
