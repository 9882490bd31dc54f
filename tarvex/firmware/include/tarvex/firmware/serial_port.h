#pragma once
// A thin wrapper over one serial line for the firmware loader: every failure is written to the
// loader's log with the device's name and the system's error text, and returned as its code.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/serial_line.h"
#include "tarvex/firmware/sinks.h"

namespace tarvex::firmware {

constexpr uint32_t kNoTimeoutYet = 0xFFFFFFFF;
constexpr uint32_t kWaitWithoutLimit = 0xFFFFFFFF;

// Line-control codes of PortSettings.
constexpr uint32_t kLineControlLeaveAsIs = 0;
constexpr uint32_t kLineControlDtrRtsOn = 1;
constexpr uint32_t kLineControlRtsCtsHandshake = 2;

struct PortSettings {
    uint32_t baudRate = 115200;
    uint32_t dataBitsCode = 3; // 0..3 for 5..8 data bits
    uint32_t parityCode = 0;   // 0 none, 1 even, 2 odd
    uint32_t stopBitsCode = 0; // 0 one, 1 two
    uint32_t lineControlCode = kLineControlDtrRtsOn;
};

// Operations of SerialPort::line().
enum class LineOperation : int { SetRts = 0, GetCts = 1, SetBreak = 2, ClearBreak = 3 };

class SerialPort {
  public:
    SerialPort(std::unique_ptr<platform::SerialLine> line, LogSink& log);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // `portName` is "COM<n>" (mapped to a device by platform::comPortDevicePath) or a device path.
    int open(const std::string& portName);
    int configure(const PortSettings& settings);
    int setTimeouts(uint32_t readMs, uint32_t writeMs);
    int read(void* buffer, std::size_t count, uint32_t timeoutMs);
    int write(const void* data, std::size_t count, uint32_t timeoutMs);
    int flush();
    // SetRts: RTS on when value > 0; GetCts: value = CTS state (0/1); Set/ClearBreak: value unused.
    int line(int operation, int& value);
    int close();

    bool isOpen() const { return open_; }
    // The device path of the open port.
    const std::string& name() const { return name_; }

  private:
    void reset();
    void logFailure(const char* format, int error);

    std::unique_ptr<platform::SerialLine> line_;
    LogSink& log_;
    std::string name_;
    bool open_ = false;
    uint32_t readTimeout_ = kNoTimeoutYet;
    uint32_t writeTimeout_ = kNoTimeoutYet;
};

} // namespace tarvex::firmware
