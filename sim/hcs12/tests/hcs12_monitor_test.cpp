/*
 * Drives Hcs12Monitor with raw command bytes through receive and checks the reply bytes and the
 * flash image. A reply ends in a three-byte prompt: a status code, 0x00 and '>'. Each test or case
 * works on a fresh monitor, and setup replies go unchecked.
 */
#include "sim/hcs12/hcs12_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using sim::hcs12::Hcs12Monitor;
using sim::hcs12::MonitorFaults;
using Bytes = std::vector<uint8_t>;

namespace {

const Bytes kOk = {0xE0, 0x00, '>'};

Bytes send(Hcs12Monitor& monitor, const Bytes& bytes) { return monitor.receive(bytes.data(), bytes.size()); }

// Builds command 0xA8, the address high byte then low byte, the byte count minus one, then the
// data. For example, writeBlock(0x8010, {0x12, 0x34}) gives A8 80 10 01 12 34.
Bytes writeBlock(uint16_t address, const Bytes& data) {
    Bytes command(4 + data.size());
    command[0] = 0xA8;
    command[1] = uint8_t(address >> 8);
    command[2] = uint8_t(address);
    command[3] = uint8_t(data.size() - 1);
    std::copy(data.begin(), data.end(), command.begin() + 4);
    return command;
}

Bytes prompt(uint8_t code) { return {code, 0x00, '>'}; }

TEST(Hcs12Monitor, BlockWriteLandsInThePageThatPpageSelects) {
    Hcs12Monitor monitor;
    // Writes 0x3D to address 0x0030. The following write at 0x8010 then lands at flash offset
    // 0x4010, which is (0x3D - 0x3C) * 0x4000 + (0x8010 - 0x8000), so page 0x3C is at offset 0.
    EXPECT_EQ(send(monitor, {0xA2, 0x00, 0x30, 0x3D}), kOk);
    EXPECT_EQ(send(monitor, writeBlock(0x8010, {0x12, 0x34})), kOk);
    EXPECT_EQ(monitor.flash()[0x4010], 0x12);
    EXPECT_EQ(monitor.flash()[0x4011], 0x34);
    // The fixed pages are seen at 0x4000 (0x3E) and 0xC000 (0x3F) whatever PPAGE holds.
    EXPECT_EQ(send(monitor, writeBlock(0x4000, {0x56})), kOk);
    EXPECT_EQ(send(monitor, writeBlock(0xC000, {0x78})), kOk);
    // By the same rule, page 0x3E starts at offset 0x8000 and page 0x3F at offset 0xC000.
    EXPECT_EQ(monitor.flash()[0x8000], 0x56);
    EXPECT_EQ(monitor.flash()[0xC000], 0x78);
    // Command 0xA7 with a count byte of 1 reads two bytes. The data comes first, then the prompt.
    EXPECT_EQ(send(monitor, {0xA7, 0x80, 0x10, 0x01}), (Bytes{0x12, 0x34, 0xE0, 0x00, '>'}));
}

TEST(Hcs12Monitor, RefusesWhatFlashCannotTake) {
    struct Case {
        const char* name;
        Bytes setup;
        Bytes command;
        Bytes reply;
    };
    // The expected reply is only for the command; whatever the setup answered is discarded.
    const Case cases[] = {
        {"programming over programmed bytes", writeBlock(0xC000, {0x00}), writeBlock(0xC000, {0x01}), prompt(0xE6)},
        {"writing 0xFF over programmed bytes changes nothing", writeBlock(0xC000, {0x00}),
         writeBlock(0xC000, {0xFF}), kOk},
        {"byte write into flash", {}, {0xA2, 0xC0, 0x00, 0x00}, prompt(0xE5)},
        {"page that does not exist", {0xA2, 0x00, 0x30, 0x20}, writeBlock(0x8000, {0x00}), prompt(0xE6)},
        {"FCNFG selecting another block", {0xA2, 0x01, 0x03, 0x01}, writeBlock(0xC000, {0x00}), prompt(0xE6)},
        {"unknown command", {}, {0x0D}, prompt(0xE1)},
        {"monitor's version record", {}, writeBlock(0xFEF8, {0x00}), prompt(0xE6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hcs12Monitor monitor;
        send(monitor, c.setup);
        EXPECT_EQ(send(monitor, c.command), c.reply);
    }
}

TEST(Hcs12Monitor, EraseKeepsTheMonitorsTopTwoKilobytes) {
    Hcs12Monitor monitor;
    send(monitor, writeBlock(0xC000, {0x00}));
    send(monitor, writeBlock(0xF800, {0x00}));
    EXPECT_EQ(send(monitor, {0xB6}), kOk);
    EXPECT_EQ(monitor.flash()[0xC000], 0xFF);
    EXPECT_EQ(monitor.flash()[0xF800], 0x00);
    // The word at 0xFEFE is inside 0xF800 to 0xFFFF, so it survives the erase just as the byte
    // written at 0xF800 did.
    EXPECT_EQ(send(monitor, {0xA3, 0xFE, 0xFE}), (Bytes{0x01, 0x05, 0xE0, 0x00, '>'}));
}

TEST(Hcs12Monitor, InjectedFaults) {
    Hcs12Monitor monitor;
    MonitorFaults faults;
    faults.garbageBeforePrompt = 3;
    faults.deviceCode = 0x5A;
    monitor.setFaults(faults);
    // The three stray bytes come before the 0xE1 prompt for the unknown command 0x0D, and only
    // before that first prompt.
    EXPECT_EQ(send(monitor, {0x0D}), (Bytes{0x55, 0x5C, 0x63, 0xE1, 0x00, '>'}));
    EXPECT_EQ(send(monitor, {0xB7}), (Bytes{0x5A, 0x82, 0x01, 0xE0, 0x00, '>'}));

    faults = {};
    faults.failingCommand = 0xB6;
    faults.errorCode = 0xE9;
    monitor.setFaults(faults);
    EXPECT_EQ(send(monitor, {0xB6}), prompt(0xE9));
    // The failing command gets errorCode as its answer and is not carried out, so no erase is
    // counted.
    EXPECT_EQ(monitor.eraseCount(), 0u);

    faults = {};
    faults.silentUntilRestart = true;
    monitor.setFaults(faults);
    EXPECT_EQ(send(monitor, {0x0D}), Bytes{});
    // With silentUntilRestart set, nothing is answered until restartIntoMonitor is called.
    monitor.restartIntoMonitor();
    EXPECT_EQ(send(monitor, {0x0D}), prompt(0xE1));
    // Command 0xB4 is counted as a reset and answered with nothing.
    EXPECT_EQ(send(monitor, {0xB4}), Bytes{}); // reset has no prompt
    EXPECT_EQ(monitor.resetCount(), 1u);
}

} // namespace
