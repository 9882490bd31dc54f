#pragma once
// A serial line over the operating system's serial devices (termios on POSIX).
// An interface, so that code whose modem-line behaviour matters can be tested
// with a recording fake: a pseudo-terminal carries data but has no modem lines.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class Parity { None, Even, Odd };
enum class FlowControl { None, RtsCts };

struct SerialSettings {
    uint32_t baudRate = 4800;
    int dataBits = 8; // 5..8
    Parity parity = Parity::None;
    int stopBits = 1; // 1 or 2
    FlowControl flow = FlowControl::None;
};

// Parses a definition such as "4800,N,8,1" (baud, parity N/E/O, data bits, stop bits).
bool parseSerialDefinition(const std::string& definition, SerialSettings& out);

// Read and write time-outs in the Windows sense: a read returns when `readIntervalMs`
// pass between two received bytes (0 = no interval limit; it starts with the first byte)
// or when the total time exceeds readTotalConstantMs + readTotalMultiplierMs * requested
// bytes (both 0 = no total limit); with no limit at all a read waits for every byte.
// A write ends when its bytes have left the driver's queue, and may take writeTotalConstantMs
// + writeTotalMultiplierMs * bytes (both 0 = no limit); what has not left by then is discarded,
// and the count says so.
struct SerialTimeouts {
    uint32_t readIntervalMs = 0;
    uint32_t readTotalMultiplierMs = 0;
    uint32_t readTotalConstantMs = 0;
    uint32_t writeTotalMultiplierMs = 0;
    uint32_t writeTotalConstantMs = 0;
};

class SerialLine {
  public:
    virtual ~SerialLine() = default;

    // Opens the device for exclusive use (EBUSY when another holds it), raw, with the modem
    // status lines ignored. Failures return false and set lastError().
    virtual bool open(const std::string& devicePath) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    virtual bool configure(const SerialSettings& settings) = 0;
    virtual bool setTimeouts(const SerialTimeouts& timeouts) = 0;

    // Both return the number of bytes transferred, or -1 on failure (lastError() set).
    // A read that times out returns the bytes it has, possibly 0.
    virtual long read(void* buffer, std::size_t count) = 0;
    virtual long write(const void* data, std::size_t count) = 0;

    // Discards input not yet read and output still queued (after a completed write, none).
    virtual bool purge() = 0;
    // Waits until everything written has left the line.
    virtual bool drain() = 0;

    // Modem lines. A pseudo-terminal has none: these fail there with ENOTTY (BREAK is ignored).
    virtual bool setRts(bool on) = 0;
    virtual bool setDtr(bool on) = 0;
    virtual bool setBreak(bool on) = 0;
    virtual bool readCts(bool& on) = 0;

    // The system error number of the last failed operation (errno on POSIX).
    virtual int lastError() const = 0;
};

// The real serial line of this platform.
std::unique_ptr<SerialLine> createSerialLine();

// The device path behind the port number that the user picks as "COM<n>".
// The setting SENSOR_TOOLS_COM<n> (environment) names the device; without it
// the numbers map onto the on-board ports, COM1 = /dev/ttyS0. Numbers below 1 give "".
std::string comPortDevicePath(int comNumber);
// The number of a port named "COM<n>" (n from 1, at most six digits); 0 for any other name.
int comPortNumber(const std::string& name);

// The text of a system error number, as the messages show it.
std::string systemErrorText(int errorNumber);

} // namespace platform
