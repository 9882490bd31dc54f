/*
 * Checks SerialPort, which owns a SerialLine and maps opening, configuration, modem-line control,
 * timeouts, reads, writes and closing onto it. Each failure is logged with the device name and the
 * system error text. The fixture hands a RecordingSerialLine to the port and keeps a raw pointer
 * to it. Tests use that pointer to feed input, inject an errno per operation name and compare the
 * ordered list of line calls. openPort opens the port and clears the calls that opening itself
 * records.
 */
#include "tarvex/firmware/serial_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tarvex/firmware/result_codes.h"
#include "test_support.h"

using namespace tarvex::firmware;
using firmware_test::RecordingLog;
using firmware_test::RecordingSerialLine;
using Calls = std::vector<std::string>;

namespace {

class SerialPortTest : public ::testing::Test {
  protected:
    SerialPortTest() {
        auto owned = std::make_unique<RecordingSerialLine>();
        line = owned.get();
        port = std::make_unique<SerialPort>(std::move(owned), log);
    }

    void openPort() {
        ASSERT_EQ(port->open("/dev/fake0"), kSuccess);
        line->calls.clear();
    }

    // Builds the same system text the port is expected to append in parentheses.
    static std::string errorText(int error) { return std::strerror(error); }

    RecordingLog log;
    RecordingSerialLine* line = nullptr;
    std::unique_ptr<SerialPort> port;
};

TEST_F(SerialPortTest, ComNumberNamesTheDeviceOfItsSetting) {
    ::setenv("SENSOR_TOOLS_COM7", "/dev/fake7", 1);
    ASSERT_EQ(port->open("COM7"), kSuccess);
    // Opening also sets timeouts once, which is why openPort clears the calls afterwards.
    EXPECT_EQ(line->calls, (Calls{"open /dev/fake7", "setTimeouts"}));
    EXPECT_EQ(port->name(), "/dev/fake7");
    ::unsetenv("SENSOR_TOOLS_COM7");
}

TEST_F(SerialPortTest, OpenFailureShowsThePlainPortName) {
    ::setenv("SENSOR_TOOLS_COM9", "/dev/fake9", 1);
    line->failures["open"] = ENOENT;
    EXPECT_EQ(port->open("COM9"), ENOENT);
    // The log keeps the name as given, COM9, not the device path it resolved to, and a failed open
    // leaves the port closed.
    EXPECT_EQ(log.text, "unable to open COM9 (" + errorText(ENOENT) + ")\r\n");
    EXPECT_FALSE(port->isOpen());
    ::unsetenv("SENSOR_TOOLS_COM9");
}

TEST_F(SerialPortTest, ConfigureAppliesTheLineControlCode) {
    openPort();
    struct Case {
        uint32_t code;
        Calls calls;
    };
    // Default settings give 115200 8N1. Leave-as-is touches no modem line, DTR/RTS-on raises both,
    // and RTS/CTS handshake adds rtscts to the configuration and raises DTR alone.
    const Case cases[] = {
        {kLineControlLeaveAsIs, {"configure 115200 8N1"}},
        {kLineControlDtrRtsOn, {"configure 115200 8N1", "setDtr 1", "setRts 1"}},
        {kLineControlRtsCtsHandshake, {"configure 115200 8N1 rtscts", "setDtr 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        line->calls.clear();
        PortSettings settings;
        settings.lineControlCode = c.code;
        EXPECT_EQ(port->configure(settings), kSuccess);
        EXPECT_EQ(line->calls, c.calls);
    }
    // Data, parity and stop codes 2, 1 and 1 come out as 7 data bits, even parity and 2 stop bits.
    PortSettings sevenEvenTwo{4800, 2, 1, 1, kLineControlLeaveAsIs};
    line->calls.clear();
    EXPECT_EQ(port->configure(sevenEvenTwo), kSuccess);
    EXPECT_EQ(line->calls, Calls{"configure 4800 7E2"});
}

TEST_F(SerialPortTest, ConfigureRefusesInvalidCodesWithoutTouchingTheLine) {
    openPort();
    // Each entry holds at least one code the port rejects, and the rejection comes before any call
    // reaches the line.
    const PortSettings invalid[] = {
        {115200, 3, 0, 0, 3}, {115200, 4, 0, 0, 1}, {115200, 3, 3, 0, 1}, {115200, 3, 0, 2, 1}};
    for (const PortSettings& settings : invalid)
        EXPECT_EQ(port->configure(settings), kInvalidParameter);
    EXPECT_TRUE(line->calls.empty());
}

TEST_F(SerialPortTest, ConfigureGoesOnWhereTheLineHasNoModemLines) {
    openPort();
    // ENOTTY from setDtr is passed over without a log line, so configuring still succeeds; any
    // other errno, such as EIO, is returned and logged.
    line->failures["setDtr"] = ENOTTY; // what a pseudo-terminal answers
    EXPECT_EQ(port->configure(PortSettings{}), kSuccess);
    EXPECT_EQ(log.text, "");

    line->failures["setDtr"] = EIO;
    EXPECT_EQ(port->configure(PortSettings{}), EIO);
    EXPECT_EQ(log.text, "unable to change /dev/fake0 settings (" + errorText(EIO) + ")\r\n");
}

TEST_F(SerialPortTest, LineOperationsDriveRtsCtsAndBreak) {
    openPort();
    int value = 1;
    // Operation 0 sets RTS from value, 1 reads CTS into value, 2 sets BREAK and 3 clears it;
    // operation 4 is refused without a line call, as the recorded calls show.
    EXPECT_EQ(port->line(0, value), kSuccess);
    value = 0;
    EXPECT_EQ(port->line(0, value), kSuccess);
    line->cts = true;
    EXPECT_EQ(port->line(1, value), kSuccess);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(port->line(2, value), kSuccess);
    EXPECT_EQ(port->line(3, value), kSuccess);
    EXPECT_EQ(port->line(4, value), kInvalidParameter);
    EXPECT_EQ(line->calls, (Calls{"setRts 1", "setRts 0", "readCts", "setBreak 1", "setBreak 0"}));
}

TEST_F(SerialPortTest, EachFailureIsLoggedWithTheDeviceAndSystemText) {
    struct Case {
        const char* failing;
        std::function<int(SerialPort&)> call;
        const char* text;
    };
    int value = 1;
    char buffer[4];
    const Case cases[] = {
        {"setRts", [&](SerialPort& p) { return p.line(0, value); }, "unable to set RTS state for"},
        {"readCts", [&](SerialPort& p) { return p.line(1, value); }, "unable to get CTS state for"},
        {"setBreak", [&](SerialPort& p) { return p.line(2, value); }, "unable to set BREAK state for"},
        {"setBreak", [&](SerialPort& p) { return p.line(3, value); }, "unable to clear BREAK state for"},
        {"purge", [](SerialPort& p) { return p.flush(); }, "unable to flush"},
        {"configure", [](SerialPort& p) { return p.configure(PortSettings{}); }, "unable to change"},
        {"setTimeouts", [](SerialPort& p) { return p.setTimeouts(10, 20); }, "unable to set timeouts for"},
        {"read", [&](SerialPort& p) { return p.read(buffer, 4, 100); }, "unable to read"},
        {"write", [&](SerialPort& p) { return p.write(buffer, 4, 100); }, "unable to write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Reopening each round gives every case an open port and a fresh call list.
        openPort();
        log.text.clear();
        line->failures = {{c.failing, EIO}};
        EXPECT_EQ(c.call(*port), EIO);
        // Only the configure failure puts the word settings before the parenthesis.
        const std::string tail = c.failing == std::string("configure") ? " settings (" : " (";
        EXPECT_EQ(log.text, std::string(c.text) + " /dev/fake0" + tail + errorText(EIO) + ")\r\n");
        line->failures.clear();
    }
}

TEST_F(SerialPortTest, TimeoutsMapOntoTheLineAndAreSetOnlyWhenChanged) {
    openPort();
    // Arguments are the read and then the write timeout in milliseconds, and they land in the
    // line's total constant timeouts.
    EXPECT_EQ(port->setTimeouts(5000, 1000), kSuccess);
    EXPECT_EQ(line->timeouts.readTotalConstantMs, 5000u);
    EXPECT_EQ(line->timeouts.writeTotalConstantMs, 1000u);
    // Repeating the same pair makes no second setTimeouts call on the line.
    EXPECT_EQ(port->setTimeouts(5000, 1000), kSuccess);
    EXPECT_EQ(line->calls, Calls{"setTimeouts"});

    // kWaitWithoutLimit maps to 0 in every timeout field, the read interval included.
    EXPECT_EQ(port->setTimeouts(kWaitWithoutLimit, kWaitWithoutLimit), kSuccess);
    EXPECT_EQ(line->timeouts.readTotalConstantMs, 0u);
    EXPECT_EQ(line->timeouts.readIntervalMs, 0u);
    EXPECT_EQ(line->timeouts.writeTotalConstantMs, 0u);

    line->calls.clear();
    // A zero write timeout is refused before the line is touched.
    EXPECT_EQ(port->setTimeouts(100, 0), kInvalidParameter);
    EXPECT_TRUE(line->calls.empty());
    EXPECT_EQ(port->setTimeouts(kWaitWithoutLimit, kWaitWithoutLimit), kSuccess); // nothing was stored
    EXPECT_TRUE(line->calls.empty());
}

TEST_F(SerialPortTest, ShortTransfersEndWithTimeout) {
    openPort();
    uint8_t buffer[3];
    line->input = {0x01, 0x02};
    // Only two of the three requested bytes arrive, so the read ends with kTimeout rather than a
    // short success.
    EXPECT_EQ(port->read(buffer, 3, 100), kTimeout);
    line->input = {0x01, 0x02, 0x03};
    EXPECT_EQ(port->read(buffer, 3, 100), kSuccess);
    EXPECT_EQ(port->write(buffer, 3, 1000), kSuccess);
    // The timeout argument of read and write is applied to the line's timeouts.
    EXPECT_EQ(line->timeouts.readTotalConstantMs, 100u);
    EXPECT_EQ(line->timeouts.writeTotalConstantMs, 1000u);
}

TEST_F(SerialPortTest, CloseDropsTheModemLinesAndFlushes) {
    openPort();
    EXPECT_EQ(port->close(), kSuccess);
    // Closing lowers DTR and RTS, purges and then closes the line; a second close on a closed port
    // succeeds with no line calls.
    EXPECT_EQ(line->calls, (Calls{"setDtr 0", "setRts 0", "purge", "close"}));
    EXPECT_FALSE(port->isOpen());
    line->calls.clear();
    EXPECT_EQ(port->close(), kSuccess);
    EXPECT_TRUE(line->calls.empty());
}

} // namespace
