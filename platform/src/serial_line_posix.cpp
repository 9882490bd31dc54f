// The serial line over termios. Works on real adapters (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*)
// and on pseudo-terminals; the latter refuse modem-line requests with ENOTTY, which is reported
// like any other failure so that callers can log it and go on.
#include "platform/serial_line.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

bool baudToSpeed(uint32_t baud, speed_t& speed) {
    static const struct {
        uint32_t baud;
        speed_t speed;
    } table[] = {
        {50, B50},           {75, B75},         {110, B110},         {134, B134},         {150, B150},
        {200, B200},         {300, B300},       {600, B600},         {1200, B1200},       {1800, B1800},
        {2400, B2400},       {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},
        {57600, B57600},     {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000},
    };
    for (const auto& entry : table) {
        if (entry.baud == baud) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

// Milliseconds left until `deadline`, for poll(); -1 when there is no deadline.
int millisecondsUntil(const Clock::time_point* deadline) {
    if (!deadline) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return static_cast<int>(std::min<long long>(left, 1 << 30));
}

class PosixSerialLine final : public SerialLine {
  public:
    ~PosixSerialLine() override { close(); }

    bool open(const std::string& devicePath) override {
        if (fd_ >= 0) return fail(EBUSY);
        // Non-blocking so that opening a real port does not wait for carrier; time-outs use poll().
        int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return fail(errno);
        if (!isatty(fd)) {
            ::close(fd);
            return fail(ENOTTY);
        }
        // Not shared: TIOCEXCL keeps other (unprivileged) openers out, and the advisory lock
        // keeps out every cooperating program, the superuser's included.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int error = errno == EWOULDBLOCK ? EBUSY : errno;
            ::close(fd);
            return fail(error);
        }
        if (ioctl(fd, TIOCEXCL) != 0) {
            int error = errno;
            ::close(fd);
            return fail(error);
        }
        termios tio{};
        if (tcgetattr(fd, &tio) != 0) {
            int error = errno;
            ::close(fd);
            return fail(error);
        }
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (tcsetattr(fd, TCSANOW, &tio) != 0) {
            int error = errno;
            ::close(fd);
            return fail(error);
        }
        fd_ = fd;
        return true;
    }

    void close() override {
        if (fd_ < 0) return;
        ioctl(fd_, TIOCNXCL);
        ::close(fd_); // releases the advisory lock too
        fd_ = -1;
    }

    bool isOpen() const override { return fd_ >= 0; }

    bool configure(const SerialSettings& settings) override {
        if (fd_ < 0) return fail(EBADF);
        speed_t speed;
        if (!baudToSpeed(settings.baudRate, speed)) return fail(EINVAL);
        tcflag_t size;
        switch (settings.dataBits) {
        case 5:
            size = CS5;
            break;
        case 6:
            size = CS6;
            break;
        case 7:
            size = CS7;
            break;
        case 8:
            size = CS8;
            break;
        default:
            return fail(EINVAL);
        }
        if (settings.stopBits != 1 && settings.stopBits != 2) return fail(EINVAL);

        termios tio{};
        if (tcgetattr(fd_, &tio) != 0) return fail(errno);
        cfmakeraw(&tio);
        tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
        tio.c_cflag |= CLOCAL | CREAD | size;
        if (settings.parity != Parity::None) {
            tio.c_cflag |= PARENB;
            if (settings.parity == Parity::Odd) tio.c_cflag |= PARODD;
            tio.c_iflag |= INPCK;
        }
        if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
        if (settings.flow == FlowControl::RtsCts) tio.c_cflag |= CRTSCTS;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return fail(errno);
        if (tcsetattr(fd_, TCSANOW, &tio) != 0) return fail(errno);
        return true;
    }

    bool setTimeouts(const SerialTimeouts& timeouts) override {
        if (fd_ < 0) return fail(EBADF);
        std::lock_guard<std::mutex> lock(timeoutsMutex_);
        timeouts_ = timeouts;
        return true;
    }

    long read(void* buffer, std::size_t count) override {
        if (fd_ < 0) return failCount(EBADF);
        if (count == 0) return 0;
        const SerialTimeouts t = currentTimeouts();
        auto* out = static_cast<unsigned char*>(buffer);

        const uint64_t totalMs =
            uint64_t(t.readTotalConstantMs) + uint64_t(t.readTotalMultiplierMs) * uint64_t(count);
        const Clock::time_point totalDeadline = Clock::now() + std::chrono::milliseconds(totalMs);
        const bool hasTotal = totalMs > 0;

        std::size_t got = 0;
        Clock::time_point lastByteAt;
        while (got < count) {
            // The interval limit runs from the last byte received, so it applies only once data flows.
            Clock::time_point deadline = totalDeadline;
            bool hasDeadline = hasTotal;
            if (t.readIntervalMs > 0 && got > 0) {
                Clock::time_point intervalDeadline = lastByteAt + std::chrono::milliseconds(t.readIntervalMs);
                if (!hasDeadline || intervalDeadline < deadline) deadline = intervalDeadline;
                hasDeadline = true;
            }
            pollfd p{fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, millisecondsUntil(hasDeadline ? &deadline : nullptr));
            if (ready < 0) {
                if (errno == EINTR) continue;
                return failCount(errno);
            }
            if (ready == 0) break; // time-out: return what has arrived
            ssize_t n = ::read(fd_, out + got, count - got);
            if (n > 0) {
                got += std::size_t(n);
                lastByteAt = Clock::now();
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // The far end went away (a pty master closed gives EIO, a vanished adapter ENXIO/EIO).
            if (got > 0) break;
            return failCount(n < 0 ? errno : EIO);
        }
        return long(got);
    }

    long write(const void* data, std::size_t count) override {
        if (fd_ < 0) return failCount(EBADF);
        const SerialTimeouts t = currentTimeouts();
        const auto* in = static_cast<const unsigned char*>(data);
        const uint64_t totalMs =
            uint64_t(t.writeTotalConstantMs) + uint64_t(t.writeTotalMultiplierMs) * uint64_t(count);
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(totalMs);
        const bool hasDeadline = totalMs > 0;

        std::size_t sent = 0;
        while (sent < count) {
            ssize_t n = ::write(fd_, in + sent, count - sent);
            if (n > 0) {
                sent += std::size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) return sent > 0 ? long(sent) : failCount(errno);
            // Output queue full: wait for room within the write time-out.
            pollfd p{fd_, POLLOUT, 0};
            int ready = ::poll(&p, 1, millisecondsUntil(hasDeadline ? &deadline : nullptr));
            if (ready < 0 && errno != EINTR) return failCount(errno);
            if (ready == 0) break;
        }
        // Like a write on the original platform, this one ends when the bytes have left the
        // driver's queue, so that a purge that follows cannot swallow them. What is still queued
        // when the time-out ends is discarded and not counted.
        for (;;) {
            int queued = 0;
            if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
            if (hasDeadline && Clock::now() >= deadline) {
                tcflush(fd_, TCOFLUSH);
                sent -= std::min(sent, std::size_t(queued));
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (sent < count) lastError_ = ETIMEDOUT; // a short write, as the caller sees from the count
        return long(sent);
    }

    bool purge() override {
        if (fd_ < 0) return fail(EBADF);
        // Output that a write has handed over counts as sent (writes wait for it to leave), so
        // only what is still queued is dropped. A pseudo-terminal reports no queue: flushing its
        // output would drop bytes the far end simply has not read yet.
        int queued = 0;
        const bool outputQueued = ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0;
        if (tcflush(fd_, outputQueued ? TCIOFLUSH : TCIFLUSH) != 0) return fail(errno);
        return true;
    }

    bool drain() override {
        if (fd_ < 0) return fail(EBADF);
        while (tcdrain(fd_) != 0) {
            if (errno != EINTR) return fail(errno);
        }
        return true;
    }

    bool setRts(bool on) override { return setModemBit(TIOCM_RTS, on); }
    bool setDtr(bool on) override { return setModemBit(TIOCM_DTR, on); }

    bool setBreak(bool on) override {
        if (fd_ < 0) return fail(EBADF);
        if (ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) != 0) return fail(errno);
        return true;
    }

    bool readCts(bool& on) override {
        if (fd_ < 0) return fail(EBADF);
        int bits = 0;
        if (ioctl(fd_, TIOCMGET, &bits) != 0) return fail(errno);
        on = (bits & TIOCM_CTS) != 0;
        return true;
    }

    int lastError() const override { return lastError_.load(); }

  private:
    SerialTimeouts currentTimeouts() const {
        std::lock_guard<std::mutex> lock(timeoutsMutex_);
        return timeouts_;
    }

    bool setModemBit(int bit, bool on) {
        if (fd_ < 0) return fail(EBADF);
        if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0) return fail(errno);
        return true;
    }

    bool fail(int error) {
        lastError_ = error;
        return false;
    }
    long failCount(int error) {
        lastError_ = error;
        return -1;
    }

    int fd_ = -1;
    mutable std::mutex timeoutsMutex_;
    SerialTimeouts timeouts_;
    std::atomic<int> lastError_{0};
};

std::vector<std::string> splitFields(const std::string& text) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, ',')) {
        field.erase(0, field.find_first_not_of(" \t"));
        field.erase(field.find_last_not_of(" \t") + 1);
        fields.push_back(field);
    }
    if (!text.empty() && text.back() == ',') fields.push_back("");
    return fields;
}

bool parseUnsigned(const std::string& text, unsigned long& value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    value = std::strtoul(text.c_str(), nullptr, 10);
    return true;
}

} // namespace

bool parseSerialDefinition(const std::string& definition, SerialSettings& out) {
    const std::vector<std::string> fields = splitFields(definition);
    if (fields.size() != 4 && fields.size() != 5) return false;

    SerialSettings settings;
    unsigned long baud, dataBits, stopBits;
    speed_t unused;
    if (!parseUnsigned(fields[0], baud) || !baudToSpeed(uint32_t(baud), unused)) return false;
    settings.baudRate = uint32_t(baud);

    if (fields[1].size() != 1) return false;
    switch (std::toupper(static_cast<unsigned char>(fields[1][0]))) {
    case 'N':
        settings.parity = Parity::None;
        break;
    case 'E':
        settings.parity = Parity::Even;
        break;
    case 'O':
        settings.parity = Parity::Odd;
        break;
    default:
        return false; // mark and space parity are not offered by termios
    }

    if (!parseUnsigned(fields[2], dataBits) || dataBits < 5 || dataBits > 8) return false;
    settings.dataBits = int(dataBits);
    if (!parseUnsigned(fields[3], stopBits) || (stopBits != 1 && stopBits != 2)) return false;
    settings.stopBits = int(stopBits);

    if (fields.size() == 5) {
        // An optional fifth field "p" asks for hardware handshake.
        if (fields[4].size() != 1 || std::toupper(static_cast<unsigned char>(fields[4][0])) != 'P')
            return false;
        settings.flow = FlowControl::RtsCts;
    }
    out = settings;
    return true;
}

std::unique_ptr<SerialLine> createSerialLine() {
    return std::make_unique<PosixSerialLine>();
}

std::string comPortDevicePath(int comNumber) {
    const std::string setting = "SENSOR_TOOLS_COM" + std::to_string(comNumber);
    if (const char* path = std::getenv(setting.c_str()); path && *path) return path;
    // COM1 is the first on-board port, as on the machines the port numbers come from.
    if (comNumber < 1) return {};
    return "/dev/ttyS" + std::to_string(comNumber - 1);
}

int comPortNumber(const std::string& name) {
    if (name.size() < 4 || name.size() > 9 || name.compare(0, 3, "COM") != 0) return 0;
    if (name.find_first_not_of("0123456789", 3) != std::string::npos) return 0;
    return std::stoi(name.substr(3));
}

std::string systemErrorText(int errorNumber) {
    char buffer[256];
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return text ? std::string(text) : std::string("error ") + std::to_string(errorNumber);
}

} // namespace platform
