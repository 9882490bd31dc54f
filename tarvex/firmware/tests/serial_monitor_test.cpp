/*
 * Exercises SerialMonitor, which sends a command byte and then its parameters through a SerialPort
 * and reads a three-byte prompt: an error code, a second byte and a prompt character. Each test
 * builds one chain: a RecordingSerialLine owned by the port, the port, and the monitor, with the
 * port and monitor sharing one RecordingLog. Tests either feed canned input bytes or route each
 * write to a simulated HCS12 monitor that answers. Results are checked through the returned code,
 * the logged text and the recorded line calls.
 */
#include "tarvex/firmware/serial_monitor.h"

#include <gtest/gtest.h>

#include "sim/hcs12/hcs12_monitor.h"
#include "tarvex/firmware/result_codes.h"
#include "test_support.h"

using namespace tarvex::firmware;
using firmware_test::RecordingLog;
using firmware_test::RecordingSerialLine;
using Calls = std::vector<std::string>;

namespace {

class SerialMonitorTest : public ::testing::Test {
  protected:
    // The port is opened before any test body runs and the recorded calls are then cleared, so
    // each test sees only the traffic its own monitor calls cause; line stays a raw pointer
    // because the port takes ownership of the line.
    SerialMonitorTest() {
        auto owned = std::make_unique<RecordingSerialLine>();
        line = owned.get();
        port = std::make_unique<SerialPort>(std::move(owned), log);
        monitor = std::make_unique<SerialMonitor>(*port, log);
        port->open("/dev/fake0");
        line->calls.clear();
    }

    // Keeps only the recorded calls that begin with "write", so assertions on command bytes ignore
    // the timeout and read calls around them.
    Calls writes() const {
        Calls only;
        for (const std::string& call : line->calls)
            if (call.rfind("write", 0) == 0) only.push_back(call);
        return only;
    }

    RecordingLog log;
    RecordingSerialLine* line = nullptr;
    std::unique_ptr<SerialPort> port;
    std::unique_ptr<SerialMonitor> monitor;
};

TEST_F(SerialMonitorTest, DecodesThePromptsErrorCode) {
    struct Case {
        std::vector<uint8_t> prompt;
        int result;
        const char* log;
    };
    // Only 0xE0 followed by '>' succeeds. 0xE7 and 0xE8 share one text, and any code without its
    // own text is logged in hex. A prompt cut to two bytes ends in a timeout rather than a decode.
    const Case cases[] = {
        {{0xE0, 0x00, '>'}, kSuccess, ""},
        {{0xE0, 0x00, '?'}, kDeviceIoError, "unexpected target prompt char\r\n"},
        {{0xE1, 0x00, '>'}, kDeviceIoError, "SM command not recognized\r\n"},
        {{0xE2, 0x00, '>'}, kDeviceIoError, "SM command not allowed in run mode\r\n"},
        {{0xE3, 0x00, '>'}, kDeviceIoError, "SM stack pointer out of range\r\n"},
        {{0xE4, 0x00, '>'}, kDeviceIoError, "SM invalid write SP value\r\n"},
        {{0xE5, 0x00, '>'}, kDeviceIoError, "SM byte write access to nonvolatile memory\r\n"},
        {{0xE6, 0x00, '>'}, kDeviceIoError, "SM FLASH error\r\n"},
        {{0xE7, 0x00, '>'}, kDeviceIoError, "SM error code not implemented\r\n"},
        {{0xE8, 0x00, '>'}, kDeviceIoError, "SM error code not implemented\r\n"},
        {{0xE9, 0x00, '>'}, kDeviceIoError, "SM EEPROM error\r\n"},
        {{0x42, 0x00, '>'}, kDeviceIoError, "SM unknown error code 0x42\r\n"},
        {{0xE0, 0x00}, kTimeout, "timeout - no connection with target\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        log.text.clear();
        line->input.assign(c.prompt.begin(), c.prompt.end());
        EXPECT_EQ(monitor->writeByte(0x0030, 0x3C), c.result);
        EXPECT_EQ(log.text, c.log);
    }
}

TEST_F(SerialMonitorTest, SyncModeShiftsOutBytesBeforeThePromptAndTakesNotRecognizedAsSuccess) {
    // The reads shift a three-byte window over this input: 13 55 5C, then 55 5C 00, 5C 00 E1, 00
    // E1 07 and finally E1 07 '>', which ends the search; the second byte 0x07 is accepted here.
    line->input = {0x13, 0x55, 0x5C, 0x00, 0xE1, 0x07, '>'};
    EXPECT_EQ(monitor->synchronise(), kSuccess);
    EXPECT_EQ(writes(), Calls{"write 0D"});
    EXPECT_TRUE(line->input.empty());
    // Three bytes at 5000 ms, then one at a time at 100 ms until '>' is third.
    EXPECT_EQ(line->calls, (Calls{"setTimeouts", "write 0D", "setTimeouts", "read 3", "setTimeouts", "read 1",
                                  "read 1", "read 1", "read 1"}));
    EXPECT_EQ(line->timeouts.readTotalConstantMs, 100u);

    // Two bytes never fill the first three-byte read, so synchronise gives up with kTimeout; a
    // real error code such as 0xE3 still fails with its own text.
    line->input = {0x13, 0x55};
    EXPECT_EQ(monitor->synchronise(), kTimeout);
    line->input = {0xE3, 0x00, '>'};
    log.text.clear();
    EXPECT_EQ(monitor->synchronise(), kDeviceIoError);
    EXPECT_EQ(log.text, "SM stack pointer out of range\r\n");
}

TEST_F(SerialMonitorTest, BlockCommandsRefuseBadCountsBeforeSending) {
    uint8_t data[257] = {};
    // Counts 0 and 257 sit just outside the 1 to 256 range that CommandsGoOutAsByteThenParameters
    // uses successfully.
    for (const std::size_t count : {std::size_t(0), std::size_t(257)}) {
        EXPECT_EQ(monitor->readBlock(0x8000, data, count), kInvalidParameter);
        EXPECT_EQ(monitor->writeBlock(0x8000, data, count), kInvalidParameter);
    }
    EXPECT_TRUE(line->calls.empty());
}

TEST_F(SerialMonitorTest, CommandsGoOutAsByteThenParameters) {
    sim::hcs12::Hcs12Monitor target;
    // Every write is handed to the simulated target, and its replies become the line's input for
    // the next reads.
    line->responder = [&](const uint8_t* data, std::size_t count) { return target.receive(data, count); };
    uint8_t value = 0;
    uint16_t word = 0;
    uint8_t block[256];
    for (auto& byte : block)
        byte = 0x5A;
    uint16_t partId = 0;
    EXPECT_EQ(monitor->writeByte(0x0030, 0x3D), kSuccess);
    EXPECT_EQ(monitor->readByte(0x0030, value), kSuccess);
    EXPECT_EQ(value, 0x3D);
    EXPECT_EQ(monitor->readWord(0xFEFE, word), kSuccess);
    EXPECT_EQ(word, 0x0105);
    EXPECT_EQ(monitor->writeBlock(0x8100, block, 256), kSuccess);
    EXPECT_EQ(monitor->readBlock(0x81FF, block, 1), kSuccess);
    EXPECT_EQ(monitor->readDeviceInformation(partId), kSuccess);
    EXPECT_EQ(partId, 0x8201);
    EXPECT_EQ(monitor->resetTarget(), kSuccess);
    // The block write's 259 bytes are two address bytes, one count byte and the 256 data bytes;
    // the one-byte read sends count 00, so the count goes out as the number of bytes minus one.
    EXPECT_EQ(writes(),
              (Calls{"write A2", "write 00 30 3D", "write A1", "write 00 30", "write A3", "write FE FE",
                     "write A8", "write 259 bytes", "write A7", "write 81 FF 00", "write B7", "write B4"}));
    // Page 0x3D is the value written to 0x0030 at the start, so the block landed on that page.
    EXPECT_EQ(target.flash()[target.flashOffsetOf(0x3D, 0x81FF)], 0x5A);
    EXPECT_EQ(target.resetCount(), 1u);
    EXPECT_TRUE(line->input.empty()); // every reply and prompt was read
}

TEST_F(SerialMonitorTest, LineThatTakesNoBytesTimesOutWithTheConnectionText) {
    // With no bytes accepted, each command stops after its command byte, which is why only A1 and
    // 0D appear among the writes.
    line->writeCapacity = 0;
    uint8_t value = 0;
    EXPECT_EQ(monitor->readByte(0x0030, value), kTimeout);
    EXPECT_EQ(monitor->synchronise(), kTimeout);
    EXPECT_EQ(log.text, "timeout - no connection with target\r\ntimeout - no connection with target\r\n");
    EXPECT_EQ(writes(), (Calls{"write A1", "write 0D"}));
}

TEST_F(SerialMonitorTest, WrongDeviceCodeFailsWithThatByte) {
    // The reply is a device code byte, the part ID high and low bytes, then the prompt;
    // readDeviceInformation does not accept 0x5A here, so it fails even though the prompt that
    // follows is good.
    line->input = {0x5A, 0x82, 0x01, 0xE0, 0x00, '>'};
    uint16_t partId = 0;
    EXPECT_EQ(monitor->readDeviceInformation(partId), kDeviceIoError);
    EXPECT_EQ(log.text, "unexpected device code received: 0x5a\r\n");
}

} // namespace
