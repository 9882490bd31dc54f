/*
 * Speaks the target's serial monitor protocol one command at a time. Each call writes a command
 * byte and its big-endian address or data parameters through the port, reads the fixed-size reply,
 * then reads the three-byte prompt that closes every answered command. readPrompt turns the
 * prompt's status byte into kSuccess or kDeviceIoError, logging one line per error, and a timeout
 * in either direction is logged here as a lost connection. resetTarget and startEraseAllFlash only
 * send, leaving any following prompt to the caller. synchronise is the one call that scans for the
 * prompt instead of expecting it at a fixed position.
 */
#include "tarvex/firmware/serial_monitor.h"

#include <algorithm>

#include "format_text.h"
#include "tarvex/firmware/result_codes.h"

namespace tarvex::firmware {
namespace {

// Block commands carry count - 1 in a single byte, so only counts from 1 to kMaxBlock are
// accepted.
bool isBlockCount(std::size_t count) {
    return count >= 1 && count <= monitor::kMaxBlock;
}

// Maps a prompt's status byte to its log line; codes not listed give nullptr, which readPrompt
// reports by number instead.
const char* errorTextOf(uint8_t code) {
    switch (code) {
    case monitor::kCommandNotRecognized:
        return "SM command not recognized\r\n";
    case monitor::kNotAllowedInRunMode:
        return "SM command not allowed in run mode\r\n";
    case monitor::kStackPointerOutOfRange:
        return "SM stack pointer out of range\r\n";
    case monitor::kInvalidWriteSp:
        return "SM invalid write SP value\r\n";
    case monitor::kByteWriteToNonvolatile:
        return "SM byte write access to nonvolatile memory\r\n";
    case monitor::kFlashError:
        return "SM FLASH error\r\n";
    case 0xE7:
    case 0xE8:
        return "SM error code not implemented\r\n";
    case monitor::kEepromError:
        return "SM EEPROM error\r\n";
    default:
        return nullptr;
    }
}

} // namespace

// The command byte always goes out first; parameters follow only when count is nonzero, so the
// parameterless commands pass nullptr with 0.
int SerialMonitor::send(uint8_t command, const uint8_t* parameters, std::size_t count) {
    if (const int result = writeBytes(&command, 1)) return result;
    if (count == 0) return kSuccess;
    return writeBytes(parameters, count);
}

int SerialMonitor::writeBytes(const uint8_t* data, std::size_t count) {
    // The port logs its own failures; a line that does not take the bytes in time is the
    // same lost connection as a reply that does not come.
    const int result = port_.write(data, count, monitor::kCommandWriteTimeoutMs);
    if (result == kTimeout) log_.append("timeout - no connection with target\r\n");
    return result;
}

// Same rule as writeBytes: only a timeout adds the no-connection line, and the port's result is
// returned unchanged.
int SerialMonitor::readReply(uint8_t* data, std::size_t count, uint32_t timeoutMs) {
    const int result = port_.read(data, count, timeoutMs);
    if (result == kTimeout) log_.append("timeout - no connection with target\r\n");
    return result;
}

// The prompt is three bytes: b[0] carries the status code and b[2] must be the prompt character.
int SerialMonitor::readPrompt(bool syncMode) {
    uint8_t b[3];
    if (const int result = readReply(b, 3, monitor::kReplyTimeoutMs)) return result;
    if (syncMode) {
        // Bytes before the prompt are dropped by sliding the three-byte window one byte at a time
        // until the prompt character lands in b[2]; each extra byte gets only kSyncByteTimeoutMs,
        // and a timeout ends the scan with that result.
        while (b[2] != monitor::kPromptChar) {
            b[0] = b[1];
            b[1] = b[2];
            if (const int result = readReply(&b[2], 1, monitor::kSyncByteTimeoutMs)) return result;
        }
        // The carriage return that synchronises is no command, so the monitor refuses it.
        if (b[0] == monitor::kCommandNotRecognized) b[0] = monitor::kSuccess;
    }
    // A success status with a wrong third byte still fails, so every path past the early return
    // logs exactly one line and yields kDeviceIoError.
    if (b[0] == monitor::kSuccess) {
        if (b[2] == monitor::kPromptChar) return kSuccess;
        log_.append("unexpected target prompt char\r\n");
    } else if (const char* text = errorTextOf(b[0])) {
        log_.append(text);
    } else {
        log_.append(formatText("SM unknown error code 0x%02x\r\n", b[0]));
    }
    return kDeviceIoError;
}

int SerialMonitor::readByte(uint16_t address, uint8_t& value) {
    // Addresses go high byte first: 0xFEF8 is sent as 0xFE, 0xF8.
    const uint8_t parameters[] = {uint8_t(address >> 8), uint8_t(address)};
    if (const int result = send(monitor::kReadByte, parameters, sizeof parameters)) return result;
    if (const int result = readReply(&value, 1, monitor::kReplyTimeoutMs)) return result;
    return readPrompt(false);
}

int SerialMonitor::writeByte(uint16_t address, uint8_t value) {
    const uint8_t parameters[] = {uint8_t(address >> 8), uint8_t(address), value};
    if (const int result = send(monitor::kWriteByte, parameters, sizeof parameters)) return result;
    return readPrompt(false);
}

int SerialMonitor::readWord(uint16_t address, uint16_t& value) {
    const uint8_t parameters[] = {uint8_t(address >> 8), uint8_t(address)};
    if (const int result = send(monitor::kReadWord, parameters, sizeof parameters)) return result;
    uint8_t word[2];
    if (const int result = readReply(word, 2, monitor::kReplyTimeoutMs)) return result;
    // The reply word arrives high byte first: bytes 0x12, 0x34 give 0x1234.
    value = static_cast<uint16_t>(word[0] << 8 | word[1]);
    return readPrompt(false);
}

int SerialMonitor::readBlock(uint16_t address, uint8_t* data, std::size_t count) {
    if (!isBlockCount(count)) return kInvalidParameter;
    // The length byte is count - 1: a read of 8 bytes sends 7.
    const uint8_t parameters[] = {uint8_t(address >> 8), uint8_t(address), uint8_t(count - 1)};
    if (const int result = send(monitor::kReadBlock, parameters, sizeof parameters)) return result;
    if (const int result = readReply(data, count, monitor::kReplyTimeoutMs)) return result;
    return readPrompt(false);
}

int SerialMonitor::writeBlock(uint16_t address, const uint8_t* data, std::size_t count) {
    if (!isBlockCount(count)) return kInvalidParameter;
    // One buffer holds address, length byte and up to kMaxBlock data bytes, so send writes all
    // parameters in a single write after the command byte.
    uint8_t parameters[3 + monitor::kMaxBlock] = {uint8_t(address >> 8), uint8_t(address),
                                                  uint8_t(count - 1)};
    std::copy(data, data + count, parameters + 3);
    if (const int result = send(monitor::kWriteBlock, parameters, 3 + count)) return result;
    return readPrompt(false);
}

int SerialMonitor::resetTarget() {
    // Sends only; no reply or prompt is read.
    return send(monitor::kResetTarget, nullptr, 0);
}

int SerialMonitor::startEraseAllFlash() {
    // Sends only; erase() afterwards waits for the prompt with readPrompt.
    return send(monitor::kEraseAllFlash, nullptr, 0);
}

int SerialMonitor::readDeviceInformation(uint16_t& partId) {
    if (const int result = send(monitor::kDeviceInformation, nullptr, 0)) return result;
    uint8_t reply[3];
    if (const int result = readReply(reply, 3, monitor::kReplyTimeoutMs)) return result;
    // The device code is checked before the prompt is read, so a wrong code returns without
    // consuming the prompt, and partId is set only after the prompt succeeds.
    if (reply[0] != monitor::kDeviceCode) {
        log_.append(formatText("unexpected device code received: 0x%02x\r\n", reply[0]));
        return kDeviceIoError;
    }
    if (const int result = readPrompt(false)) return result;
    partId = static_cast<uint16_t>(reply[1] << 8 | reply[2]);
    return kSuccess;
}

int SerialMonitor::synchronise() {
    // The synchronise byte goes out without a command or parameters, then readPrompt in sync mode
    // accepts the not-recognised status it draws.
    const uint8_t carriageReturn = monitor::kSynchronise;
    if (const int result = writeBytes(&carriageReturn, 1)) return result;
    return readPrompt(true);
}

} // namespace tarvex::firmware
