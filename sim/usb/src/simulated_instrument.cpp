/*
 * Answers instrument command frames against a simulated target memory. answer dispatches on the
 * first byte. CONNECT sets connected_, which erase, read, write and run need; DISCONNECT and RUN
 * clear it. Reads and writes take a 7-byte header and must lie inside the flash window. Button
 * presses are counted in pendingPresses_ and taken one per button read while the button is
 * enabled. readMemory and writeMemory give tests direct access to the whole memory, without the
 * flash bounds or the AND rule.
 */
#include "simulated_instrument.h"

#include <algorithm>
#include <cstring>

#include "programmer/instrument_protocol.h"

namespace usb_sim {
namespace {

// Little-endian: the bytes 00 10 00 00 give 0x1000.
uint32_t u32At(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t u16At(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Comparing count - 1 with the room left avoids overflowing address + count. A single byte at
// kFlashLast passes, two bytes there fail, and a count of zero always fails.
bool inFlash(uint32_t address, uint32_t count) {
    return count > 0 && address >= SimulatedInstrument::kFlashFirst &&
           address <= SimulatedInstrument::kFlashLast &&
           count - 1 <= SimulatedInstrument::kFlashLast - address;
}

} // namespace

int32_t SimulatedInstrument::status(uint8_t* reply, uint8_t code) const {
    reply[0] = code;
    return 1;
}

int32_t SimulatedInstrument::answer(const uint8_t* command, int32_t length, uint8_t* reply, int32_t capacity,
                                    const std::string& targetName) {
    // Frames that are empty, or with room for less than two reply bytes, get -1 and are not
    // counted.
    if (length < 1 || capacity < 2) return -1;
    ++commandCount_;
    const bool hasTarget = targetName != "none";
    switch (command[0]) {
    case VXL_CMD_CONNECT: {
        if (!hasTarget) return status(reply, VXL_STATUS_NO_TARGET);
        connected_ = true;
        reply[0] = VXL_STATUS_OK;
        // The target name is cut to fit capacity - 1 bytes after the status byte.
        const int32_t n = static_cast<int32_t>(std::min<size_t>(targetName.size(), size_t(capacity - 1)));
        std::memcpy(reply + 1, targetName.data(), size_t(n));
        return n + 1;
    }
    case VXL_CMD_DISCONNECT:
        connected_ = false;
        return status(reply, VXL_STATUS_OK);
    case VXL_CMD_ERASE:
        if (!connected_) return status(reply, VXL_STATUS_NOT_CONNECTED);
        // Erase fills everything from kFlashFirst to the end of memory_ with 0xFF.
        std::fill(memory_.begin() + kFlashFirst, memory_.end(), uint8_t(0xFF));
        return status(reply, VXL_STATUS_OK);
    case VXL_CMD_READ:
        return read(command, length, reply, capacity);
    case VXL_CMD_WRITE:
        return write(command, length, reply);
    case VXL_CMD_BUTTON_ENABLE:
        if (length < 2) return status(reply, VXL_STATUS_BAD_COMMAND);
        buttonEnabled_ = command[1] != 0;
        if (!buttonEnabled_) pendingPresses_ = 0;
        return status(reply, VXL_STATUS_OK);
    case VXL_CMD_BUTTON_READ:
        reply[0] = VXL_STATUS_OK;
        // Because of the short-circuit, a press is only used up while the button is enabled.
        reply[1] = buttonEnabled_ && takePress() ? 1 : 0;
        return 2;
    case VXL_CMD_RUN:
        if (!connected_) return status(reply, VXL_STATUS_NOT_CONNECTED);
        connected_ = false;
        return status(reply, VXL_STATUS_OK);
    default:
        return status(reply, VXL_STATUS_BAD_COMMAND);
    }
}

// Layout: command byte, 4-byte address at offset 1, 2-byte count at offset 5. The reply needs
// count + 1 bytes, for the status byte and the data.
int32_t SimulatedInstrument::read(const uint8_t* command, int32_t length, uint8_t* reply, int32_t capacity) {
    if (length < 7) return status(reply, VXL_STATUS_BAD_COMMAND);
    if (!connected_) return status(reply, VXL_STATUS_NOT_CONNECTED);
    const uint32_t address = u32At(command + 1);
    const uint16_t count = u16At(command + 5);
    if (count > VXL_BLOCK_SIZE || count + 1 > capacity) return status(reply, VXL_STATUS_BAD_COMMAND);
    if (!inFlash(address, count)) return status(reply, VXL_STATUS_BAD_ADDRESS);
    reply[0] = VXL_STATUS_OK;
    std::memcpy(reply + 1, memory_.data() + address, count);
    return count + 1;
}

int32_t SimulatedInstrument::write(const uint8_t* command, int32_t length, uint8_t* reply) {
    if (length < 7) return status(reply, VXL_STATUS_BAD_COMMAND);
    if (!connected_) return status(reply, VXL_STATUS_NOT_CONNECTED);
    const uint32_t address = u32At(command + 1);
    const uint16_t count = u16At(command + 5);
    // The data follows the 7-byte header, so the frame must hold 7 + count bytes.
    if (count > VXL_BLOCK_SIZE || 7 + count > length) return status(reply, VXL_STATUS_BAD_COMMAND);
    if (!inFlash(address, count)) return status(reply, VXL_STATUS_BAD_ADDRESS);
    bool allTaken = true;
    for (uint16_t i = 0; i < count; ++i) {
        // Flash cells only go from 1 to 0: a cell that was not erased keeps its 0 bits.
        uint8_t& cell = memory_[address + i];
        // Example: cell 0xF0 and data 0x3C leave 0x30, which differs from 0x3C, so the reply is
        // WRITE_FAILED; the cell still keeps 0x30 and the remaining bytes are written.
        cell = static_cast<uint8_t>(cell & command[7 + i]);
        allTaken = allTaken && cell == command[7 + i];
    }
    return status(reply, allTaken ? VXL_STATUS_OK : VXL_STATUS_WRITE_FAILED);
}

bool SimulatedInstrument::takePress() {
    if (pendingPresses_ == 0) return false;
    --pendingPresses_;
    return true;
}

bool SimulatedInstrument::readMemory(uint32_t address, uint8_t* data, int32_t count) const {
    // Checking the address first keeps kMemorySize - address from wrapping; an address equal to
    // kMemorySize with count 0 is accepted.
    if (count < 0 || address > kMemorySize || uint32_t(count) > kMemorySize - address) return false;
    std::memcpy(data, memory_.data() + address, size_t(count));
    return true;
}

bool SimulatedInstrument::writeMemory(uint32_t address, const uint8_t* data, int32_t count) {
    if (count < 0 || address > kMemorySize || uint32_t(count) > kMemorySize - address) return false;
    std::memcpy(memory_.data() + address, data, size_t(count));
    return true;
}

} // namespace usb_sim
