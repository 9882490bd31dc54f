/*
 * Wraps a platform serial line as a port whose methods return kSuccess or an error number (the
 * line's lastError, kInvalidParameter or kTimeout), logging most failures with the port's device
 * path. open turns a "COM<n>" name into a device path, opens the line and sets no time-outs.
 * configure then sets speed, framing and modem lines. Each read or write sets its own time-out
 * through setTimeouts, which caches the last pair so that repeating it costs no system call.
 * open_, name_ and the cached time-outs are the shared state: close acts only while open_ is set,
 * and reset clears all of them. open always closes first, so one object can be reopened.
 */
#include "tarvex/firmware/serial_port.h"

#include <cerrno>
#include <cstring>

#include "format_text.h"
#include "tarvex/firmware/result_codes.h"

namespace tarvex::firmware {
namespace {

// "COM<n>" names a port by number; anything else is taken as a device path.
std::string devicePathOf(const std::string& portName) {
    // A number of zero or less means the name is not a COM name, and it is used unchanged as the
    // path.
    const int number = platform::comPortNumber(portName);
    return number > 0 ? platform::comPortDevicePath(number) : portName;
}

// A line without modem-control lines (a pseudo-terminal, some virtual ports) refuses to set
// DTR and RTS; the settings still apply to its data, so that refusal is not a failure.
bool lacksModemLines(int error) {
    // Only ENOTTY is forgiven; any other error from setDtr or setRts still makes configure fail.
    return error == ENOTTY;
}

} // namespace

// The port owns the line; the log sink is held by reference, so it must outlive the port.
SerialPort::SerialPort(std::unique_ptr<platform::SerialLine> line, LogSink& log)
    : line_(std::move(line)), log_(log) {}

SerialPort::~SerialPort() {
    // Destroying an open port runs the full close sequence: modem lines dropped, queues purged,
    // line closed.
    close();
}

// Clears only this object's state and never touches the line, so the caller must close the line
// first.
void SerialPort::reset() {
    name_.clear();
    open_ = false;
    readTimeout_ = kNoTimeoutYet;
    writeTimeout_ = kNoTimeoutYet;
}

void SerialPort::logFailure(const char* format, int error) {
    // Each format string given here takes the port name first and the error text second, so it
    // needs two %s in that order.
    log_.append(formatText(format, name_.c_str(), platform::systemErrorText(error).c_str()));
}

int SerialPort::open(const std::string& portName) {
    // Any previous session is closed first. reset then clears the state even when close had
    // nothing to do.
    close();
    reset();
    const std::string devicePath = devicePathOf(portName);
    // On failure name_ stays empty and open_ stays false, and the log names the requested port,
    // not the resolved path.
    if (!line_->open(devicePath)) {
        const int error = line_->lastError();
        log_.append(formatText("unable to open %s (%s)\r\n", portName.c_str(),
                               platform::systemErrorText(error).c_str()));
        return error;
    }
    // name_ holds the resolved path, so later messages show, for example, "/dev/fake0" rather than
    // a COM name.
    name_ = devicePath;
    open_ = true;
    // No time-outs at all until the first transfer asks for some.
    if (!line_->setTimeouts(platform::SerialTimeouts{})) {
        const int error = line_->lastError();
        // open_ is already set, so close runs its whole sequence and the line is released before
        // the error returns.
        close();
        return error;
    }
    return kSuccess;
}

int SerialPort::configure(const PortSettings& settings) {
    // The checks keep parityCode inside the three-entry table below and dataBitsCode inside 0-3,
    // which maps to 5-8 data bits.
    if (settings.dataBitsCode > 3 || settings.parityCode > 2 || settings.stopBitsCode > 1 ||
        settings.lineControlCode > kLineControlRtsCtsHandshake)
        return kInvalidParameter;

    platform::SerialSettings lineSettings;
    lineSettings.baudRate = settings.baudRate;
    // Example: dataBitsCode 3, parityCode 0 and stopBitsCode 0 give 8 data bits, no parity and 1
    // stop bit, the "8N1" the tests expect.
    lineSettings.dataBits = 5 + static_cast<int>(settings.dataBitsCode);
    static constexpr platform::Parity parities[] = {platform::Parity::None, platform::Parity::Even,
                                                    platform::Parity::Odd};
    lineSettings.parity = parities[settings.parityCode];
    lineSettings.stopBits = 1 + static_cast<int>(settings.stopBitsCode);
    // Only the RTS/CTS handshake code turns on hardware flow control; every other code runs
    // without it.
    lineSettings.flow = settings.lineControlCode == kLineControlRtsCtsHandshake
                            ? platform::FlowControl::RtsCts
                            : platform::FlowControl::None;
    if (!line_->configure(lineSettings)) {
        logFailure("unable to change %s settings (%s)\r\n", line_->lastError());
        return line_->lastError();
    }
    // The leave-as-is code returns before DTR and RTS are touched.
    if (settings.lineControlCode == kLineControlLeaveAsIs) return kSuccess;

    // DTR is raised for every other code. RTS is raised here only for the DTR-and-RTS code, and
    // only if raising DTR worked.
    bool done = line_->setDtr(true);
    if (done && settings.lineControlCode == kLineControlDtrRtsOn) done = line_->setRts(true);
    if (!done && !lacksModemLines(line_->lastError())) {
        logFailure("unable to change %s settings (%s)\r\n", line_->lastError());
        return line_->lastError();
    }
    return kSuccess;
}

int SerialPort::setTimeouts(uint32_t readMs, uint32_t writeMs) {
    // The cache check comes before validation, so an unchanged pair returns at once without
    // reaching the line.
    if (readMs == readTimeout_ && writeMs == writeTimeout_) return kSuccess;
    // A read time-out of 0 is allowed, but a write time-out of 0 is refused.
    if (writeMs == 0) return kInvalidParameter;
    readTimeout_ = readMs;
    writeTimeout_ = writeMs;

    // A field left at its default means no time-out, as in open. Example: read 500 and write
    // kWaitWithoutLimit set only readTotalConstantMs to 500.
    platform::SerialTimeouts timeouts;
    if (readMs == 0)
        timeouts.readTotalConstantMs = 1; // the line has no "return at once": the shortest wait instead
    else if (readMs != kWaitWithoutLimit)
        timeouts.readTotalConstantMs = readMs;
    if (writeMs != kWaitWithoutLimit) timeouts.writeTotalConstantMs = writeMs;
    if (!line_->setTimeouts(timeouts)) {
        logFailure("unable to set timeouts for %s (%s)\r\n", line_->lastError());
        return line_->lastError();
    }
    return kSuccess;
}

int SerialPort::read(void* buffer, std::size_t count, uint32_t timeoutMs) {
    // Only the read time-out changes; the cached write time-out is passed back unchanged.
    if (const int result = setTimeouts(timeoutMs, writeTimeout_)) return result;
    const long got = line_->read(buffer, count);
    if (got < 0) {
        logFailure("unable to read %s (%s)\r\n", line_->lastError());
        return line_->lastError();
    }
    // A short count with no error means the time-out ran out. Example: asking for 4 bytes and
    // getting 3 returns kTimeout, and the 3 bytes stay in the buffer.
    return static_cast<std::size_t>(got) < count ? kTimeout : kSuccess;
}

int SerialPort::write(const void* data, std::size_t count, uint32_t timeoutMs) {
    if (const int result = setTimeouts(readTimeout_, timeoutMs)) return result;
    const long sent = line_->write(data, count);
    if (sent < 0) {
        logFailure("unable to write %s (%s)\r\n", line_->lastError());
        return line_->lastError();
    }
    return static_cast<std::size_t>(sent) < count ? kTimeout : kSuccess;
}

int SerialPort::flush() {
    if (!line_->purge()) {
        logFailure("unable to flush %s (%s)\r\n", line_->lastError());
        return line_->lastError();
    }
    return kSuccess;
}

// value is both input and output: for SetRts any value above 0 raises RTS, GetCts stores 1 or 0
// into it, and the BREAK operations ignore it.
int SerialPort::line(int operation, int& value) {
    switch (static_cast<LineOperation>(operation)) {
    case LineOperation::SetRts:
        if (!line_->setRts(value > 0)) {
            logFailure("unable to set RTS state for %s (%s)\r\n", line_->lastError());
            return line_->lastError();
        }
        return kSuccess;
    case LineOperation::GetCts: {
        bool on = false;
        if (!line_->readCts(on)) {
            logFailure("unable to get CTS state for %s (%s)\r\n", line_->lastError());
            return line_->lastError();
        }
        value = on ? 1 : 0;
        return kSuccess;
    }
    case LineOperation::SetBreak:
        if (!line_->setBreak(true)) {
            logFailure("unable to set BREAK state for %s (%s)\r\n", line_->lastError());
            return line_->lastError();
        }
        return kSuccess;
    case LineOperation::ClearBreak:
        if (!line_->setBreak(false)) {
            logFailure("unable to clear BREAK state for %s (%s)\r\n", line_->lastError());
            return line_->lastError();
        }
        return kSuccess;
    }
    // An operation number that matches no case ends up here.
    return kInvalidParameter;
}

int SerialPort::close() {
    // Closing a port that is not open, or closing it twice, succeeds without touching the line.
    if (!open_) return kSuccess;
    // Writes end when their bytes have left, so the flush drops nothing that was sent. The
    // modem lines and the queues are left clean for whoever opens the port next; failures
    // here do not keep the port from closing.
    line_->setDtr(false);
    line_->setRts(false);
    line_->purge();
    line_->close();
    // open_ becomes false, so every later close returns at once.
    reset();
    return kSuccess;
}

} // namespace tarvex::firmware
