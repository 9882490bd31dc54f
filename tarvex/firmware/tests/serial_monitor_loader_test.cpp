/*
 * Tests SerialMonitorLoader in two harnesses. LoaderOverPty runs it against the HCS12 monitor
 * simulator behind a real pseudo-terminal and checks the resulting flash, the log text, the
 * prompts, the progress and that the port is let go. LoaderOverRecordingLine gives it a
 * RecordingSerialLine whose writes go to an in-process Hcs12Monitor; hooks and prompts write into
 * the same call list, so the exact order of line calls, restart requests and prompts can be
 * compared. TestImage builds one fixed S-record image and the flash it must produce. A last test
 * checks the page, block and offset arithmetic of the target description.
 */
#include "tarvex/firmware/serial_monitor_loader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <thread>

#include "sim/hcs12/hcs12_monitor.h"
#include "sim/hcs12/monitor_pty.h"
#include "tarvex/firmware/result_codes.h"
#include "test_support.h"

using namespace tarvex::firmware;
using firmware_test::RecordingLog;
using firmware_test::RecordingProgress;
using firmware_test::RecordingSerialLine;
using firmware_test::ScriptedPrompter;
using firmware_test::sRecord;
using firmware_test::TempDir;
using sim::hcs12::Hcs12Monitor;
using sim::hcs12::MonitorFaults;
using tarvex::PromptAnswer;
using Calls = std::vector<std::string>;

namespace {

// An S-record image with data on every page, a range that crosses a write window, a range
// that starts and ends inside a 4-byte word, and data in the last page's top 2 KB.
struct TestImage {
    // address is an S2 record address: page in bits 16-23, address within the page below.
    struct Block {
        uint32_t address;
        std::size_t length;
    };
    // 0x3C8000 gives 256 bytes on the first page. 0x3D9002 gives 5 bytes inside two 4-byte words.
    // 0x3EA0F0 gives 0x20 bytes across 0xA100. 0x3FB800 lies in the top 2 KB of page 0x3F.
    static constexpr Block kBlocks[] = {{0x3C8000, 0x100}, {0x3D9002, 5}, {0x3EA0F0, 0x20}, {0x3FB800, 0x40}};

    TestImage() {
        // A fixed seed makes every run build the same bytes, so failures repeat.
        std::mt19937 random(4);
        std::string text = sRecord('0', 0, {'t', 'e', 's', 't', ' ', 'i', 'm', 'a', 'g', 'e'}) + "\n";
        for (const Block& block : kBlocks) {
            // Records carry at most 32 data bytes: the 0x100 block takes 8 records and the 0x40
            // block 2, so the image has 12 data records and 357 bytes.
            for (std::size_t done = 0; done < block.length; done += 32) {
                std::vector<uint8_t> data(std::min<std::size_t>(32, block.length - done));
                for (uint8_t& byte : data)
                    byte = static_cast<uint8_t>(random() % 0xFF); // never 0xFF
                const uint32_t address = block.address + static_cast<uint32_t>(done);
                text += sRecord('2', address, data) + "\n";
                // Each record's address and bytes are kept so that flashAfter can lay them over
                // any flash contents.
                bytes.push_back({address, data});
            }
        }
        // The image ends with an S8 termination record.
        s19 = text + sRecord('8', 0x3FC000, {}) + "\n";
    }

    // The flash as it must read after programming: `erased` with the image laid over it.
    std::vector<uint8_t> flashAfter(std::vector<uint8_t> erased) const {
        // Same arithmetic as imageOffsetOf with first page 0x3C: 0x3D9002 lands at 0x4000 + 0x1002
        // = 0x5002.
        for (const auto& [address, data] : bytes)
            std::copy(data.begin(), data.end(),
                      erased.begin() + ((address >> 16) - 0x3C) * 0x4000 + (address & 0x3FFF));
        return erased;
    }

    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> bytes;
    std::string s19;
};

// Prompt texts use a single '\r' between their lines.
const std::string kConfirmText =
    "This will program the sensor with your new firmware,\rAre you sure you want to continue?";
const std::string kPowerCycleText = "Please cycle the power to the sensor.\rThen press OK to continue...";

// The lines connect logs after synchronising; several tests expect them in full or end their
// expected log inside them.
const std::string kConnectLog = "Synchronizing with target device...\r\n"
                                "SM target connected\r\n"
                                "SM version <1.05> date <2024-03-15>\r\n"
                                "HCS12 part id <0x8201> family <NE> memory <64kB> mask <0.1>\r\n"
                                "HCS12 part security <off> backdoor key <enabled>\r\n"
                                "HCS12 FLASH protection all <off> high area <off> low area <off>\r\n";

bool endsWith(const std::string& text, const std::string& tail) {
    // Compares only the end, so tests can check the last lines of a log without repeating
    // everything before them.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Polls `condition` for up to two seconds.
template <class Condition> bool eventually(Condition condition) {
    // 200 tries 10 ms apart give the two seconds.
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last check after the final sleep, so a condition that turns true at the very end still
    // counts.
    return condition();
}

// The loader against the simulated monitor on the far end of a real pseudo-terminal.
class LoaderOverPty : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.ok()) << std::strerror(sim.error());
        // The hook records each object write and restarts the simulated monitor, so runs without
        // power cycling reach a monitor that answers.
        hooks.writeObject = [this](uint16_t index, uint8_t subIndex, uint32_t value) {
            writtenObjects.push_back({index, subIndex, value});
            sim.withMonitor([](Hcs12Monitor& monitor) { monitor.restartIntoMonitor(); });
        };
        hooks.portSelected = [this](const std::string& name) { selectedPort = name; };
        // This loader gets no serial line of its own and reaches the pty through its device path.
        loader = std::make_unique<SerialMonitorLoader>(mc9s12ne64Target(), log, progress, prompter, hooks);
    }

    void setFaults(const MonitorFaults& faults) {
        sim.withMonitor([&](Hcs12Monitor& monitor) { monitor.setFaults(faults); });
    }

    // Returns a copy of the simulated flash, taken under the simulator's access.
    std::vector<uint8_t> flash() {
        return sim.withMonitor([](Hcs12Monitor& monitor) { return monitor.flash(); });
    }

    // The loader let go of the line: another program can open it.
    void expectLineReleased() {
        // Reopening the pty with a fresh platform line shows that the loader's close reached the
        // device, not only its own flag.
        EXPECT_FALSE(loader->portOpen());
        auto line = platform::createSerialLine();
        EXPECT_TRUE(line->open(sim.devicePath())) << std::strerror(line->lastError());
    }

    struct ObjectWrite {
        uint16_t index;
        uint8_t subIndex;
        uint32_t value;
    };

    sim::hcs12::MonitorPty sim;
    TempDir dir;
    RecordingLog log;
    RecordingProgress progress;
    ScriptedPrompter prompter;
    LoaderHooks hooks;
    std::vector<ObjectWrite> writtenObjects;
    std::string selectedPort;
    std::unique_ptr<SerialMonitorLoader> loader;
    TestImage image;
};

// COM3 is pointed at the pty through SENSOR_TOOLS_COM3 and unset at the end, so the run reaches
// the simulator by that name and later tests see no such setting.
TEST_F(LoaderOverPty, ProgramsTheImageIntoTheMappedPages) {
    ::setenv("SENSOR_TOOLS_COM3", sim.devicePath().c_str(), 1);
    const std::string path = dir.file("firmware.s19", image.s19);
    const std::vector<uint8_t> before = flash();
    // Yes answers the confirmation and Ok the power-cycle prompt.
    prompter.answers = {PromptAnswer::Yes, PromptAnswer::Ok};

    ASSERT_EQ(loader->run(true, "COM3", path), kSuccess) << log.text;

    // The expected flash is the flash from before the run with the image laid over it, so bytes
    // outside the image must be unchanged.
    EXPECT_EQ(flash(), image.flashAfter(before));
    // The image is read before the port is opened.
    EXPECT_EQ(log.text, "FLASH write: image file <" + path +
                            ">\r\n"
                            "FLASH write: image info <test image>\r\n"
                            "SM serial port <COM3> baud rate <115200 bps>\r\n" +
                            kConnectLog +
                            "FLASH erase: wait ...\r\n"
                            "FLASH erase: memory erased\r\n"
                            "FLASH erase: memory verified\r\n"
                            "FLASH write: linear address range <0xf0000-0xf00ff> size <0x0100>\r\n"
                            "FLASH write: linear address range <0xf5000-0xf5007> size <0x0008>\r\n"
                            "FLASH write: linear address range <0xfa0f0-0xfa10f> size <0x0020>\r\n"
                            "FLASH write: linear address range <0xff800-0xff83f> size <0x0040>\r\n"
                            "Flash write of 360 bytes complete\r\n"
                            "target reset\r\n");
    // Ranges are widened to whole 4-byte words: 5 bytes at 0xF5002-0xF5006 are written as
    // 0xF5000-0xF5007, 8 bytes, so the total is 360, not the image's 357. fullLog must equal
    // everything the sink received.
    EXPECT_EQ(loader->fullLog(), log.text);
    // Both prompts are expected to be topmost: first Yes/No for the confirmation, then Ok/Cancel
    // for the power cycle.
    ASSERT_EQ(prompter.asked.size(), 2u);
    EXPECT_EQ(prompter.asked[0].text, kConfirmText);
    EXPECT_EQ(prompter.asked[0].buttons, tarvex::PromptButtons::YesNo);
    EXPECT_TRUE(prompter.asked[0].topmost);
    EXPECT_EQ(prompter.asked[1].text, kPowerCycleText);
    EXPECT_EQ(prompter.asked[1].buttons, tarvex::PromptButtons::OkCancel);
    EXPECT_TRUE(prompter.asked[1].topmost);
    EXPECT_EQ(selectedPort, "COM3");
    // With power cycling chosen, no restart request is sent to the sensor.
    EXPECT_TRUE(writtenObjects.empty());
    // One step per block write: five writes (the window-crossing range is two), the bar full at the last.
    EXPECT_EQ(progress.maximum, 5);
    // Five block writes are expected: one each for the 256-byte, 8-byte and 0x40 ranges, and two
    // for the range that crosses a window.
    EXPECT_EQ(progress.position, 5);

    const auto writes = sim.withMonitor([](Hcs12Monitor& monitor) { return monitor.blockWrites(); });
    ASSERT_EQ(writes.size(), 5u);
    // The 0x20 bytes from 0xA0F0 are split at the 256-byte window edge 0xA100 into two writes of
    // 0x10.
    EXPECT_EQ(writes[2].address, 0xA0F0);
    EXPECT_EQ(writes[2].count, 0x10u);
    EXPECT_EQ(writes[3].address, 0xA100);
    // The top 2 KB of the last page go to their non-banked address.
    EXPECT_EQ(writes[4].address, 0xF800);
    EXPECT_EQ(writes[4].ppage, 0x3F);
    for (const auto& write : writes)
        EXPECT_EQ(write.errorCode, 0xE0);
    expectLineReleased();
    ::unsetenv("SENSOR_TOOLS_COM3");
}

TEST_F(LoaderOverPty, WithoutPowerCyclingAsksTheSensorToRestartIntoItsMonitor) {
    MonitorFaults faults;
    // The simulator stays silent until restartIntoMonitor is called, and only the writeObject hook
    // calls it, so a successful run shows the restart request was sent.
    faults.silentUntilRestart = true;
    setFaults(faults);
    const std::string path = dir.file("firmware.s19", image.s19);
    const std::vector<uint8_t> before = flash();
    prompter.answers = {PromptAnswer::Yes};

    ASSERT_EQ(loader->run(false, sim.devicePath(), path), kSuccess) << log.text;

    ASSERT_EQ(writtenObjects.size(), 1u);
    // The exact index, sub-index and value of the single object write are fixed by this check.
    EXPECT_EQ(writtenObjects[0].index, 0x2112);
    EXPECT_EQ(writtenObjects[0].subIndex, 0);
    EXPECT_EQ(writtenObjects[0].value, 0x1767u);
    // Only the confirmation is asked; the power-cycle prompt belongs to runs with power cycling
    // on.
    EXPECT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(flash(), image.flashAfter(before));
    expectLineReleased();
}

TEST_F(LoaderOverPty, StopFromAnotherThreadEndsTheRunBeforeTheErase) {
    MonitorFaults faults;
    faults.silentUntilRestart = true;
    setFaults(faults);
    // The hook fulfils this promise, which tells the test thread that the loader has reached the
    // restart request while connecting.
    std::promise<void> restartAsked;
    LoaderHooks stopHooks;
    stopHooks.writeObject = [&](uint16_t, uint8_t, uint32_t) {
        sim.withMonitor([](Hcs12Monitor& monitor) { monitor.restartIntoMonitor(); });
        restartAsked.set_value();
    };
    // A loader of its own with its own hooks, so the restart request fulfils the promise.
    SerialMonitorLoader stopping(mc9s12ne64Target(), log, progress, prompter, stopHooks);
    prompter.answers = {PromptAnswer::Yes};
    const std::string path = dir.file("firmware.s19", image.s19);

    // run blocks, so it goes to another thread, and requestStop is called from this one.
    std::future<int> result =
        std::async(std::launch::async, [&] { return stopping.run(false, sim.devicePath(), path); });
    // Bounded waits make a hung loader fail the test instead of blocking it.
    ASSERT_EQ(restartAsked.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    stopping.requestStop();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);

    EXPECT_EQ(result.get(), kCancelledByOperator);
    // The log stops right after the connection lines, so the stop took effect after connecting and
    // before the erase.
    EXPECT_TRUE(endsWith(log.text, "low area <off>\r\nOperation canceled by operator...\r\n")) << log.text;
    // The erase command never reached the simulator.
    EXPECT_EQ(sim.withMonitor([](Hcs12Monitor& monitor) { return monitor.eraseCount(); }), 0u);
    EXPECT_FALSE(stopping.portOpen());
}

TEST_F(LoaderOverPty, StopAfterTheEraseHasBegunStillWritesTheWholeImage) {
    // Requests a stop at every progress step, that is, during the block writes after the erase has
    // begun.
    struct StoppingProgress : RecordingProgress {
        void step() override {
            RecordingProgress::step();
            if (loader) loader->requestStop();
        }
        SerialMonitorLoader* loader = nullptr;
    } stoppingProgress;
    SerialMonitorLoader stopping(mc9s12ne64Target(), log, stoppingProgress, prompter, hooks);
    stoppingProgress.loader = &stopping;
    const std::vector<uint8_t> before = flash();
    prompter.answers = {PromptAnswer::Yes, PromptAnswer::Ok};

    EXPECT_EQ(stopping.run(true, sim.devicePath(), dir.file("firmware.s19", image.s19)), kSuccess)
        << log.text;
    EXPECT_EQ(flash(), image.flashAfter(before));
    // The progress bar still reaches its maximum: the run wrote every block in spite of the stop
    // requests.
    EXPECT_EQ(stoppingProgress.position, stoppingProgress.maximum);
    EXPECT_TRUE(endsWith(log.text, "target reset\r\n")) << log.text;
}

TEST_F(LoaderOverPty, FailuresEndWithTheirCodeAndLogLineAndCloseThePort) {
    struct Case {
        const char* name;
        MonitorFaults faults;
        std::deque<PromptAnswer> answers;
        std::string s19;
        int result;
        std::string logTail;
    };
    // Builds faults under which one command, given by number, is answered with the given error
    // code.
    const auto failing = [](uint8_t command, uint8_t code) {
        MonitorFaults faults;
        faults.failingCommand = command;
        faults.errorCode = code;
        return faults;
    };
    MonitorFaults wrongDevice;
    wrongDevice.deviceCode = 0x5A;
    MonitorFaults garbage;
    garbage.garbageBeforePrompt = 5;
    const std::deque<PromptAnswer> go = {PromptAnswer::Yes, PromptAnswer::Ok};
    // All cases share one loader and simulator. Each case sets its own faults, so no fault carries
    // over, and the last case's empty faults leave the simulator working.
    const Case cases[] = {
        {"garbage before the first prompt is shifted out", garbage, go, image.s19, kSuccess,
         "target reset\r\n"},
        {"erase fails", failing(0xB6, 0xE6), go, image.s19, kDeviceIoError,
         "FLASH erase: wait ...\r\nSM FLASH error\r\n"},
        {"wrong device code", wrongDevice, go, image.s19, kDeviceIoError,
         "Synchronizing with target device...\r\nSM target connected\r\nunexpected device code received: "
         "0x5a\r\n"},
        {"block write refused", failing(0xA8, 0xE6), go, image.s19, kDeviceIoError,
         "size <0x0040>\r\nSM FLASH error\r\n"},
        {"synchronising refused", failing(0x0D, 0xE3), go, image.s19, kDeviceIoError,
         "Synchronizing with target device...\r\nSM stack pointer out of range\r\n"},
        {"power cycle cancelled",
         {},
         {PromptAnswer::Yes, PromptAnswer::Cancel},
         image.s19,
         kCancelledByOperator,
         " bps>\r\nOperation canceled by operator...\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.text.clear();
        setFaults(c.faults);
        prompter.answers = c.answers;
        const std::string path = dir.file("firmware.s19", c.s19);
        // Power cycling is on, so the answers come from the case's prompt list.
        EXPECT_EQ(loader->run(true, sim.devicePath(), path), c.result);
        EXPECT_TRUE(endsWith(log.text, c.logTail)) << log.text;
        // Every outcome, success included, must leave the pty free for another program.
        expectLineReleased();
    }
}

TEST_F(LoaderOverPty, BadImageEndsTheRunBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        std::string s19; // empty: no file at all
        int result;
        std::string logTail;
    };
    // This file is never created, so opening it fails with ENOENT.
    const std::string missing = dir.path() + "/missing.s19";
    const Case cases[] = {
        {"missing file", "", ENOENT, "unable to open " + missing + " (" + std::strerror(ENOENT) + ")\n"},
        {"bad checksum on line 2", sRecord('0', 0, {'x'}) + "\nS2053C8000AA95\n", kInvalidParameter,
         "invalid S-record (line #2)\n"},
        {"data below the first page", sRecord('2', 0x3C8000, {1}) + "\n" + sRecord('2', 0x3B8000, {2}) + "\n",
         kInvalidParameter, "data block address out of range (line #2)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.text.clear();
        writtenObjects.clear();
        // A single Yes is enough, since power cycling is off and no power-cycle prompt comes.
        prompter.answers = {PromptAnswer::Yes};
        const std::string path = c.s19.empty() ? missing : dir.file("firmware.s19", c.s19);
        // Power cycling is off, so a restart request would show up in writtenObjects if the image
        // were read after connecting.
        EXPECT_EQ(loader->run(false, sim.devicePath(), path), c.result);
        EXPECT_TRUE(endsWith(log.text, c.logTail)) << log.text;
        EXPECT_TRUE(writtenObjects.empty()) << "no restart request for a bad image";
        // The image is checked before the port sends a single byte.
        EXPECT_EQ(sim.withMonitor([](Hcs12Monitor& monitor) { return monitor.bytesReceived(); }), 0u);
        expectLineReleased();
    }
}

TEST_F(LoaderOverPty, EraseThatLeavesDataIsCaughtByTheVerify) {
    const std::string path = dir.file("firmware.s19", image.s19);
    prompter.answers = {PromptAnswer::Yes, PromptAnswer::Ok};
    // The first run programs the image, so the flash is no longer blank for the second run.
    ASSERT_EQ(loader->run(true, sim.devicePath(), path), kSuccess) << log.text;
    // The monitor now answers the erase with success but erases nothing.
    MonitorFaults faults;
    // The erase is answered with 0xE0, the code the block writes reported in the first test, yet
    // nothing is erased.
    faults.failingCommand = 0xB6;
    faults.errorCode = 0xE0;
    setFaults(faults);
    log.text.clear();
    prompter.answers = {PromptAnswer::Yes, PromptAnswer::Ok};
    EXPECT_EQ(loader->run(true, sim.devicePath(), path), kDeviceIoError);
    // The log shows the erase as reported done, then the verify finding data left in the flash.
    EXPECT_TRUE(endsWith(log.text, "FLASH erase: memory erased\r\nFLASH memory not erased\r\n")) << log.text;
    expectLineReleased();
}

TEST_F(LoaderOverPty, NoReplyTimesOutAndClosesThePort) {
    MonitorFaults faults;
    // The simulator never answers, so synchronising must end in a time-out.
    faults.silent = true;
    setFaults(faults);
    prompter.answers = {PromptAnswer::Yes, PromptAnswer::Ok};
    EXPECT_EQ(loader->run(true, sim.devicePath(), dir.file("firmware.s19", image.s19)), kTimeout);
    EXPECT_TRUE(
        endsWith(log.text, "Synchronizing with target device...\r\ntimeout - no connection with target\r\n"))
        << log.text;
    expectLineReleased();
}

// The loader over a recording line, for the modem-line and BREAK sequence a pty cannot show.
class LoaderOverRecordingLine : public ::testing::Test {
  protected:
    // The target has a default so that subclasses can pass a changed target through the base
    // constructor.
    explicit LoaderOverRecordingLine(TargetDescription target = mc9s12ne64Target()) {
        auto owned = std::make_unique<RecordingSerialLine>();
        // The loader owns the line; this raw pointer stays valid as long as the loader lives.
        line = owned.get();
        // Every write is handed to the in-process monitor, and its reply becomes what the line
        // reads back.
        line->responder = [this](const uint8_t* data, std::size_t count) {
            return monitor.receive(data, count);
        };
        // Object writes go into the line's call list, for example "writeObject 2112 0 1767", so
        // their order against line calls can be checked.
        hooks.writeObject = [this](uint16_t index, uint8_t subIndex, uint32_t value) {
            char call[48];
            std::snprintf(call, sizeof call, "writeObject %04X %u %X", index, subIndex, value);
            line->calls.push_back(call);
        };
        // Prompts are recorded in the same list with their full text.
        prompter.onAsk = [this](const tarvex::Prompt& prompt) {
            line->calls.push_back("ask " + prompt.text);
        };
        loader =
            std::make_unique<SerialMonitorLoader>(target, log, progress, prompter, hooks, std::move(owned));
    }

    // The calls from BREAK on to the synchronising carriage return.
    Calls breakSequence() const {
        // If either call is missing the result is empty, so the comparison fails.
        const auto first = std::find(line->calls.begin(), line->calls.end(), "setBreak 1");
        const auto last = std::find(line->calls.begin(), line->calls.end(), "write 0D");
        if (first == line->calls.end() || last == line->calls.end()) return {};
        Calls sequence;
        for (auto call = first; call != last + 1; ++call)
            if (*call != "setTimeouts") sequence.push_back(*call);
        return sequence;
    }

    Hcs12Monitor monitor;
    RecordingSerialLine* line = nullptr;
    RecordingLog log;
    RecordingProgress progress;
    ScriptedPrompter prompter;
    LoaderHooks hooks;
    std::unique_ptr<SerialMonitorLoader> loader;
    TempDir dir;
};

TEST_F(LoaderOverRecordingLine, ConnectHoldsBreakAcrossTheRestartRequest) {
    // connect is called directly, without reading an image or asking for confirmation.
    ASSERT_EQ(loader->connect(false, "/dev/fake0"), kSuccess) << log.text;
    // The first five calls are the port's open sequence followed by configure at 115200 8N1 with
    // DTR and RTS raised.
    EXPECT_EQ(Calls(line->calls.begin(), line->calls.begin() + 5),
              (Calls{"open /dev/fake0", "setTimeouts", "configure 115200 8N1", "setDtr 1", "setRts 1"}));
    // BREAK is raised, held while the restart request goes out, dropped, and then the carriage
    // return 0x0D is written.
    EXPECT_EQ(breakSequence(), (Calls{"setBreak 1", "writeObject 2112 0 1767", "setBreak 0", "write 0D"}));
}

TEST_F(LoaderOverRecordingLine, ConnectHoldsBreakWhileThePowerIsCycled) {
    prompter.answers = {PromptAnswer::Ok};
    ASSERT_EQ(loader->connect(true, "/dev/fake0"), kSuccess) << log.text;
    // Here BREAK is held across the power-cycle prompt instead of the restart request.
    EXPECT_EQ(breakSequence(), (Calls{"setBreak 1", "ask " + kPowerCycleText, "setBreak 0", "write 0D"}));
}

TEST_F(LoaderOverRecordingLine, RunResetsTheTargetBeforeTheLineIsClosed) {
    prompter.answers = {PromptAnswer::Yes, PromptAnswer::Ok};
    ASSERT_EQ(loader->run(true, "/dev/fake0", dir.file("firmware.s19", TestImage().s19)), kSuccess)
        << log.text;
    // The last command write comes before the close sequence (DTR, RTS, purge, close), and the
    // simulator counts exactly one reset.
    const Calls tail(line->calls.end() - 5, line->calls.end());
    EXPECT_EQ(tail, (Calls{"write B4", "setDtr 0", "setRts 0", "purge", "close"}));
    EXPECT_EQ(monitor.resetCount(), 1u);
}

TEST_F(LoaderOverRecordingLine, BreakFailureIsLoggedAndClosesThePort) {
    // Every setBreak call now fails with EIO.
    line->failures["setBreak"] = EIO;
    prompter.answers = {PromptAnswer::Yes, PromptAnswer::Ok};
    EXPECT_EQ(loader->run(true, "/dev/fake0", dir.file("firmware.s19", TestImage().s19)), EIO);
    EXPECT_TRUE(endsWith(log.text, std::string("unable to set BREAK state for /dev/fake0 (") +
                                       std::strerror(EIO) + ")\r\n"))
        << log.text;
    // After the failure the line is still closed, and close is the last call it sees.
    EXPECT_EQ(line->calls.back(), "close");
    EXPECT_FALSE(loader->portOpen());
}

TEST_F(LoaderOverRecordingLine, RunStopsBeforeThePortWithoutConfirmationOrPort) {
    // No to the confirmation ends the run before the port is touched.
    prompter.answers = {PromptAnswer::No};
    EXPECT_EQ(loader->run(true, "/dev/fake0", "unused.s19"), kCancelledByOperator);
    prompter.answers = {PromptAnswer::Yes, PromptAnswer::Ok};
    // An empty port name is refused after the confirmation, with a prompt telling the operator to
    // pick a port.
    EXPECT_EQ(loader->run(true, "", "unused.s19"), kInvalidParameter);
    ASSERT_EQ(prompter.asked.size(), 3u);
    EXPECT_EQ(prompter.asked[2].text, "You must select COM port from the list.");
    // The line sees only the three prompts, so neither run opened it.
    EXPECT_EQ(line->calls, (Calls{"ask " + kConfirmText, "ask " + kConfirmText,
                                  "ask You must select COM port from the list."}));
}

TEST_F(LoaderOverRecordingLine, BlankImageWritesNothing) {
    const std::string path =
        dir.file("blank.s19", sRecord('0', 0, {}) + "\n" + sRecord('8', 0x3FC000, {}) + "\n");
    // program is called without connecting; with no data bytes the line is never used.
    EXPECT_EQ(loader->program(path), kSuccess);
    EXPECT_TRUE(endsWith(log.text, "Flash write of 0 bytes complete\r\n")) << log.text;
    EXPECT_EQ(progress.maximum, 0);
    EXPECT_TRUE(line->calls.empty());
}

// Same target with only the write window changed.
TargetDescription withWriteWindow(uint32_t window) {
    TargetDescription target = mc9s12ne64Target();
    target.writeWindow = window;
    return target;
}

// Same target with the flash size set to 0.
TargetDescription withoutFlash() {
    TargetDescription target = mc9s12ne64Target();
    target.flashSize = 0;
    return target;
}

class LoaderWithSmallWriteWindow : public LoaderOverRecordingLine {
  protected:
    // A 128-byte window is smaller than the 256-byte chunk the loader writes.
    LoaderWithSmallWriteWindow() : LoaderOverRecordingLine(withWriteWindow(128)) {}
};

TEST_F(LoaderWithSmallWriteWindow, RefusesAChunkLargerThanTheWindow) {
    // unused.s19 is never created, so the chunk size is checked before the image is read.
    EXPECT_EQ(loader->program("unused.s19"), kInvalidParameter);
    EXPECT_EQ(log.text, "invalid chunk size for FLASH write: 256\r\n");
    EXPECT_TRUE(line->calls.empty());
}

class LoaderWithoutFlash : public LoaderOverRecordingLine {
  protected:
    LoaderWithoutFlash() : LoaderOverRecordingLine(withoutFlash()) {}
};

TEST_F(LoaderWithoutFlash, NeitherErasesNorWrites) {
    // Both operations are refused with a log line and send nothing.
    EXPECT_EQ(loader->erase(), kInvalidParameter);
    EXPECT_EQ(loader->program("unused.s19"), kInvalidParameter);
    EXPECT_EQ(log.text,
              "FLASH erase not possible - no FLASH memory\r\nFLASH write not possible - no FLASH memory\r\n");
    EXPECT_TRUE(line->calls.empty());
}

TEST(FlashLayout, PagesBlocksAndOffsets) {
    TargetDescription target = mc9s12ne64Target();
    // (0x3D-0x3C)*0x4000 + (0x8123 & 0x3FFF) = 0x4000 + 0x123 = 0x4123.
    EXPECT_EQ(imageOffsetOf(target, 0x3D8123), 0x4123u);
    // Page 0x3F, top address: 3*0x4000 + 0x3FFF = 0xFFFF, the last image byte.
    EXPECT_EQ(imageOffsetOf(target, 0x3FBFFF), 0xFFFFu);
    EXPECT_GE(imageOffsetOf(target, 0x00C000), 0x10000u); // non-paged addresses lie outside the image
    EXPECT_EQ(pageOfOffset(target, 0x0000), 0x3C);
    EXPECT_EQ(pageOfOffset(target, 0xC123), 0x3F);
    target.linearMode = 0; // the non-banked view: 0x4000, the window, 0xC000
    // In the non-banked view offset 0 is page firstPage + pageCount - 2 = 0x3C + 4 - 2 = 0x3E.
    EXPECT_EQ(pageOfOffset(target, 0x0000), 0x3E);
    EXPECT_EQ(pageOfOffset(target, 0x4000), 0x3D);
    EXPECT_EQ(pageOfOffset(target, 0xBFFF), 0x3F);
    target.flashBlockCount = 2;
    target.flashBlockSize = 0x8000;
    // Blocks are numbered from the top: 2 - 0/0x8000 - 1 = 1 and 2 - 0x8000/0x8000 - 1 = 0.
    EXPECT_EQ(flashBlockOfOffset(target, 0x0000), 1u);
    EXPECT_EQ(flashBlockOfOffset(target, 0x8000), 0u);
}

} // namespace
