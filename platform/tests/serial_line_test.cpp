/*
 * Tests the serial helpers: parsing definitions like "4800,N,8,1", mapping COM numbers to device
 * paths and back, and turning error numbers into text. The PtyLine fixture opens a
 * pseudo-terminal, closes its own slave descriptor, and has the line under test open the slave by
 * path and configure it as 4800,N,8,1. Tests then read and write through the master to check raw
 * data, read and write timeouts, exclusive open, modem-line refusals, purge and failure when the
 * far end is gone. Each test gets a fresh pty and line, and TearDown destroys the line before
 * closing the master.
 */
#include "platform/serial_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A pseudo-terminal: the test holds the master, the line under test opens the slave by path.
class PtyLine : public ::testing::Test {
  protected:
    void SetUp() override {
        int slave = -1;
        char name[256];
        // openpty writes the slave's path into name.
        ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0);
        ::close(slave);
        // Because the test's slave descriptor is already closed, the line under test holds the
        // only open slave descriptor.
        slavePath_ = name;
        line_ = platform::createSerialLine();
        ASSERT_TRUE(line_->open(slavePath_)) << platform::systemErrorText(line_->lastError());
        platform::SerialSettings settings;
        ASSERT_TRUE(platform::parseSerialDefinition("4800,N,8,1", settings));
        ASSERT_TRUE(line_->configure(settings));
    }
    void TearDown() override {
        line_.reset();
        if (master_ >= 0) ::close(master_);
    }

    void masterWrite(const std::string& bytes) {
        // A short write fails the test at once.
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    std::string masterRead(std::size_t count) {
        std::string out;
        auto deadline = Clock::now() + 2s;
        // Reads until count bytes arrive or 2 s pass, and returns whatever it has, which may be
        // short. Polling in 100 ms slices keeps the deadline checked even while the master is
        // silent.
        while (out.size() < count && Clock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            // It never reads more than is still needed, so bytes beyond count stay in the master.
            ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - out.size()));
            if (n > 0) out.append(buffer, std::size_t(n));
        }
        return out;
    }

    int master_ = -1;
    std::string slavePath_;
    std::unique_ptr<platform::SerialLine> line_;
};

long millisecondsSince(Clock::time_point start) {
    // Elapsed time is truncated to whole milliseconds.
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

} // namespace

TEST(SerialDefinition, ParsesTheUsualFormsAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t baud = 0;
        platform::Parity parity = platform::Parity::None;
        int dataBits = 0;
        int stopBits = 0;
        platform::FlowControl flow = platform::FlowControl::None;
    };
    using P = platform::Parity;
    using F = platform::FlowControl;
    // Accepted forms have a baud rate, a parity letter in either case, data bits and stop bits,
    // plus an optional "p" for RTS/CTS; spaces after commas are fine. Refused forms include a
    // missing stop bits field, 4801 baud, parity X or M, 9 or 4 data bits, 3 or 1.5 stop bits, an
    // unknown or empty flow field, a negative rate and empty text.
    const Case cases[] = {
        {"4800,N,8,1", true, 4800, P::None, 8, 1, F::None},
        {"9600,e,7,2", true, 9600, P::Even, 7, 2, F::None},
        {"115200, O, 8, 1", true, 115200, P::Odd, 8, 1, F::None},
        {"19200,N,8,1,p", true, 19200, P::None, 8, 1, F::RtsCts},
        {"4800,N,8", false},
        {"4801,N,8,1", false},
        {"4800,X,8,1", false},
        {"4800,M,8,1", false},
        {"4800,N,9,1", false},
        {"4800,N,4,1", false},
        {"4800,N,8,3", false},
        {"4800,N,8,1.5", false},
        {"4800,N,8,1,x", false},
        {"4800,N,8,1,", false},
        {"-4800,N,8,1", false},
        {"", false},
    };
    for (const Case& c : cases) {
        platform::SerialSettings s;
        s.baudRate = 1; // must stay untouched on failure
        EXPECT_EQ(platform::parseSerialDefinition(c.text, s), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(s.baudRate, 1u) << c.text;
            continue;
        }
        EXPECT_EQ(s.baudRate, c.baud) << c.text;
        EXPECT_EQ(s.parity, c.parity) << c.text;
        EXPECT_EQ(s.dataBits, c.dataBits) << c.text;
        EXPECT_EQ(s.stopBits, c.stopBits) << c.text;
        EXPECT_EQ(s.flow, c.flow) << c.text;
    }
}

TEST(ComPortDevicePath, SettingNamesTheDeviceElseTheOnBoardPorts) {
    ::unsetenv("SENSOR_TOOLS_COM7");
    // With no setting, COM n maps to ttyS(n-1): COM7 gives /dev/ttyS6.
    EXPECT_EQ(platform::comPortDevicePath(7), "/dev/ttyS6");
    ::setenv("SENSOR_TOOLS_COM7", "/dev/ttyUSB0", 1);
    // A SENSOR_TOOLS_COM<n> setting takes precedence over the default path.
    EXPECT_EQ(platform::comPortDevicePath(7), "/dev/ttyUSB0");
    ::unsetenv("SENSOR_TOOLS_COM7");
    // Number 0 names no port and gives an empty path.
    EXPECT_EQ(platform::comPortDevicePath(0), "");
}

TEST(ComPortNumber, OnlyComWithItsDigitsNamesAPort) {
    const struct {
        const char* name;
        int number;
    } cases[] = {{"COM1", 1}, {"COM12", 12},       {"COM999999", 999999}, {"COM", 0},
                 {"COM0", 0}, {"COM-1", 0},        {"COM 3", 0},          {"COM3x", 0},
                 {"com3", 0}, {"/dev/ttyUSB0", 0}, {"COM1234567", 0}};
    // Only upper-case "COM" followed by digits with a value above 0 gives a number. Six digits
    // work and seven give 0, as do a sign, a space, a trailing letter or lower case.
    for (const auto& c : cases)
        EXPECT_EQ(platform::comPortNumber(c.name), c.number) << c.name;
}

TEST(SystemErrorText, GivesTheSystemsWords) {
    EXPECT_NE(platform::systemErrorText(ENOENT).find("No such file"), std::string::npos);
    // Even an unknown error number gets some non-empty text.
    EXPECT_FALSE(platform::systemErrorText(987654).empty());
}

TEST_F(PtyLine, CarriesBytesBothWays) {
    const std::string frame = "DA\r";
    EXPECT_EQ(line_->write(frame.data(), frame.size()), 3);
    EXPECT_EQ(masterRead(3), frame) << "the line must be raw: no echo, no CR translation";

    masterWrite("123456\r");
    platform::SerialTimeouts t;
    t.readTotalConstantMs = 1000;
    // The read has a total limit of 1 s and no interval limit; all 7 waiting bytes come back in
    // one call.
    ASSERT_TRUE(line_->setTimeouts(t));
    char buffer[7];
    ASSERT_EQ(line_->read(buffer, sizeof buffer), 7);
    EXPECT_EQ(std::string(buffer, 7), "123456\r");
}

TEST_F(PtyLine, ReadOnASilentLineEndsAfterTheTotalTimeOut) {
    platform::SerialTimeouts t;
    t.readTotalConstantMs = 200;
    t.readTotalMultiplierMs = 50; // two bytes asked: 300 ms in all
    ASSERT_TRUE(line_->setTimeouts(t));
    char buffer[2];
    auto start = Clock::now();
    EXPECT_EQ(line_->read(buffer, sizeof buffer), 0);
    // Allowing 290 rather than 300 ms gives a little slack for timer rounding.
    EXPECT_GE(millisecondsSince(start), 290);
}

TEST_F(PtyLine, ReadEndsWhenTheIntervalBetweenBytesPasses) {
    platform::SerialTimeouts t;
    t.readIntervalMs = 100; // no total limit: only the gap ends this read
    ASSERT_TRUE(line_->setTimeouts(t));
    masterWrite("abc");
    std::thread late([this] {
        // 600 ms is well past the 100 ms gap, so "def" arrives after the read has already ended.
        std::this_thread::sleep_for(600ms);
        masterWrite("def");
    });
    char buffer[16];
    long n = line_->read(buffer, sizeof buffer);
    // The writer is joined before the checks, so it finishes while the master is still open.
    late.join();
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST_F(PtyLine, SecondOpenIsRefusedUntilTheFirstCloses) {
    auto other = platform::createSerialLine();
    EXPECT_FALSE(other->open(slavePath_));
    // While the first line holds the slave, a second open fails with EBUSY.
    EXPECT_EQ(other->lastError(), EBUSY);
    line_->close();
    EXPECT_FALSE(line_->isOpen());
    EXPECT_TRUE(other->open(slavePath_)) << platform::systemErrorText(other->lastError());
}

TEST_F(PtyLine, ModemLinesAreRefusedButDataGoesOn) {
    EXPECT_FALSE(line_->setRts(true));
    // A pty has no modem control lines, so RTS, DTR and CTS calls fail with ENOTTY.
    EXPECT_EQ(line_->lastError(), ENOTTY);
    EXPECT_FALSE(line_->setDtr(false));
    bool cts = false;
    EXPECT_FALSE(line_->readCts(cts));
    EXPECT_TRUE(line_->setBreak(true)) << "a pty ignores BREAK";
    EXPECT_TRUE(line_->setBreak(false));
    EXPECT_EQ(line_->write("x", 1), 1);
    // drain returns once the written byte has gone out, so the master can read it.
    EXPECT_TRUE(line_->drain());
    EXPECT_EQ(masterRead(1), "x");
}

TEST_F(PtyLine, PurgeDiscardsWaitingInput) {
    masterWrite("stale");
    // The pause lets the bytes reach the line's input queue before the purge.
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(line_->purge());
    platform::SerialTimeouts t;
    t.readTotalConstantMs = 100;
    ASSERT_TRUE(line_->setTimeouts(t));
    char buffer[8];
    // Nothing is left to read, so the read ends at its 100 ms total with 0.
    EXPECT_EQ(line_->read(buffer, sizeof buffer), 0);
}

TEST_F(PtyLine, WrittenBytesSurviveAPurge) {
    std::string frames;
    for (int i = 0; i < 101; ++i)
        frames += "PROG\r";
    for (std::size_t at = 0; at < frames.size(); at += 5)
        ASSERT_EQ(line_->write(frames.data() + at, 5), 5);
    // purge discards only input, so all 505 written bytes (101 frames of 5) still reach the
    // master.
    ASSERT_TRUE(line_->purge());
    EXPECT_EQ(masterRead(frames.size()), frames);
}

TEST_F(PtyLine, WriteIntoAFullQueueStopsAtItsTimeOut) {
    platform::SerialTimeouts t;
    t.writeTotalConstantMs = 100;
    ASSERT_TRUE(line_->setTimeouts(t));
    // 1 << 20 is 1 MiB.
    std::vector<char> big(1 << 20, 'x'); // far more than a pty holds; nobody reads the master
    long n = line_->write(big.data(), big.size());
    // When the 100 ms write timeout ends the write, part of the data has gone, so the count lies
    // strictly between 0 and the full size.
    EXPECT_GT(n, 0);
    EXPECT_LT(n, long(big.size()));
}

TEST_F(PtyLine, FarEndGoneIsAReadFailure) {
    ::close(master_);
    // Setting -1 keeps TearDown from closing the master a second time.
    master_ = -1;
    platform::SerialTimeouts t;
    t.readTotalConstantMs = 500;
    ASSERT_TRUE(line_->setTimeouts(t));
    char buffer[4];
    // With the master closed, the read gives -1 with EIO rather than 0 as a timeout would.
    EXPECT_EQ(line_->read(buffer, sizeof buffer), -1);
    EXPECT_EQ(line_->lastError(), EIO);
}

TEST(SerialLine, OperationsOnAClosedLineFail) {
    auto line = platform::createSerialLine();
    EXPECT_FALSE(line->isOpen());
    char b;
    EXPECT_EQ(line->read(&b, 1), -1);
    // A line that was never opened refuses reads with EBADF.
    EXPECT_EQ(line->lastError(), EBADF);
    EXPECT_FALSE(line->setRts(true));
    EXPECT_FALSE(line->open("/nonexistent/ttyS99"));
    EXPECT_EQ(line->lastError(), ENOENT);
    EXPECT_FALSE(line->open("/dev/null"));
    // /dev/null opens but is not a terminal, so the open is refused with ENOTTY.
    EXPECT_EQ(line->lastError(), ENOTTY);
}
