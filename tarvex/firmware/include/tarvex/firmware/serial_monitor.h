#pragma once
// The serial monitor's line protocol: single-byte commands with big-endian parameters, each
// answered (except reset) by a 3-byte prompt: error code, monitor status, '>'.
#include <cstddef>
#include <cstdint>

#include "tarvex/firmware/serial_port.h"
#include "tarvex/firmware/sinks.h"

namespace tarvex::firmware {

namespace monitor {
constexpr uint8_t kReadByte = 0xA1;
constexpr uint8_t kWriteByte = 0xA2;
constexpr uint8_t kReadWord = 0xA3;
constexpr uint8_t kReadBlock = 0xA7;
constexpr uint8_t kWriteBlock = 0xA8;
constexpr uint8_t kResetTarget = 0xB4;
constexpr uint8_t kEraseAllFlash = 0xB6;
constexpr uint8_t kDeviceInformation = 0xB7;
constexpr uint8_t kSynchronise = 0x0D; // a carriage return, not a command

constexpr uint8_t kPromptChar = '>';
constexpr uint8_t kDeviceCode = 0xDC;

constexpr uint8_t kSuccess = 0xE0;
constexpr uint8_t kCommandNotRecognized = 0xE1;
constexpr uint8_t kNotAllowedInRunMode = 0xE2;
constexpr uint8_t kStackPointerOutOfRange = 0xE3;
constexpr uint8_t kInvalidWriteSp = 0xE4;
constexpr uint8_t kByteWriteToNonvolatile = 0xE5;
constexpr uint8_t kFlashError = 0xE6;
constexpr uint8_t kEepromError = 0xE9;

constexpr std::size_t kMaxBlock = 256;
constexpr uint32_t kCommandWriteTimeoutMs = 1000;
constexpr uint32_t kReplyTimeoutMs = 5000;
constexpr uint32_t kSyncByteTimeoutMs = 100;
} // namespace monitor

class SerialMonitor {
  public:
    SerialMonitor(SerialPort& port, LogSink& log) : port_(port), log_(log) {}

    int readByte(uint16_t address, uint8_t& value);
    int writeByte(uint16_t address, uint8_t value);
    int readWord(uint16_t address, uint16_t& value);
    // Block commands take 1 to 256 bytes; other counts are refused (87) before anything is sent.
    int readBlock(uint16_t address, uint8_t* data, std::size_t count);
    int writeBlock(uint16_t address, const uint8_t* data, std::size_t count);
    int resetTarget();
    // Sends the erase command; the caller reads its prompt (erasing takes a while).
    int startEraseAllFlash();
    // Device information: checks the device code and returns the part id.
    int readDeviceInformation(uint16_t& partId);
    // Sends a carriage return and reads the prompt in sync mode.
    int synchronise();

    // Reads the 3-byte prompt and decodes its error code; sync mode first shifts out
    // anything before a '>' in third position.
    int readPrompt(bool syncMode);

  private:
    int send(uint8_t command, const uint8_t* parameters, std::size_t count);
    int writeBytes(const uint8_t* data, std::size_t count);
    int readReply(uint8_t* data, std::size_t count, uint32_t timeoutMs);

    SerialPort& port_;
    LogSink& log_;
};

} // namespace tarvex::firmware
