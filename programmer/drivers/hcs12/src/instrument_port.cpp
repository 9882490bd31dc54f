/*
 * Finds an instrument on the USB bus by the serial number in its string descriptor, opens it as a
 * driver device, and sends command frames through it. The open port is held per thread in a
 * thread_local unique_ptr: open replaces it, close drops it, and current returns only the calling
 * thread's port. Each command is a command byte followed by little-endian arguments, and command()
 * splits the reply into a status byte and a payload.
 */
#include "instrument_port.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "driver_error.h"
#include "programmer/instrument_protocol.h"
#include "programmer/vexel_records.h"

namespace hcs12 {
namespace {

thread_local std::unique_ptr<InstrumentPort> port;

// This is little-endian: 0x12345678 is appended as 78 56 34 12.
void putU32(std::vector<uint8_t>& frame, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        frame.push_back(uint8_t(value >> (8 * i)));
}
void putU16(std::vector<uint8_t>& frame, uint16_t value) {
    // This is little-endian too: 0x0100 is appended as 00 01.
    frame.push_back(uint8_t(value));
    frame.push_back(uint8_t(value >> 8));
}

constexpr int kOpenAttempts = 5;
constexpr auto kOpenRetryDelay = std::chrono::milliseconds(10);

// The serial-number string of a device, in the device's first language.
bool serialOf(instrument_bus::UsbDevice& device, std::string& serial) {
    uint8_t descriptor[instrument_bus::kDeviceDescriptorSize];
    uint8_t languages[4] = {};
    // Byte 16 of a USB device descriptor is the serial string's index, and 0 means there is none.
    // String descriptor 0 lists the language IDs from byte 2 on, so fewer than 4 bytes means no
    // language.
    if (!device.deviceDescriptor(descriptor) || descriptor[16] == 0 ||
        device.stringDescriptor(0, 0, languages, sizeof languages) < 4)
        return false;
    // The first language ID is read little-endian from bytes 2 and 3.
    const uint16_t language = uint16_t(languages[2] | languages[3] << 8);
    uint8_t text[255];
    const int n = device.stringDescriptor(descriptor[16], language, text, sizeof text);
    if (n < 2) return false;
    serial.clear();
    // After the 2-byte header the string is UTF-16LE; only the low byte of each unit is kept,
    // which holds ASCII digits. For example, n = 8 yields the bytes at 2, 4 and 6, giving three
    // characters.
    for (int i = 2; i + 1 < n; i += 2)
        serial.push_back(char(text[i]));
    return true;
}

bool serialMatches(const std::string& text, int32_t serialNumber) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a decimal number: "123" matches 123, but "123A" does not.
    return *end == '\0' && value == serialNumber;
}

// Driver-device number of the instrument with this serial number, found without opening any
// instrument for exclusive use (that would shut out a thread opening it at the same moment); -1
// when it is not on the bus.
int driverDeviceNumberOf(instrument_bus::Bus& bus, int32_t serialNumber) {
    std::vector<std::unique_ptr<instrument_bus::UsbDevice>> devices;
    std::string error;
    if (!bus.walk(devices, error)) return -1;
    int number = 0;
    for (auto& device : devices) {
        uint8_t descriptor[instrument_bus::kDeviceDescriptorSize];
        // Bytes 8 and 9 hold the vendor ID, little-endian. Only devices with VXL_VENDOR_ID are
        // counted, so the number is a position among those in walk order.
        if (!device->deviceDescriptor(descriptor) || (descriptor[8] | descriptor[9] << 8) != VXL_VENDOR_ID)
            continue;
        std::string serial;
        if (serialOf(*device, serial) && serialMatches(serial, serialNumber)) return number;
        // A device whose serial cannot be read still takes a number, so later devices keep their
        // positions.
        ++number;
    }
    return -1;
}

} // namespace

bool InstrumentPort::open(int32_t serialNumber) {
    // The previous port is dropped first, so a failed open leaves the thread with no port.
    port.reset();
    std::string busError;
    instrument_bus::Bus* bus = instrument_bus::processBus(busError);
    if (!bus) {
        setError("USB bus not available: " + busError);
        return false;
    }
    // -1 skips the loop and falls through to the not-found error.
    const int number = driverDeviceNumberOf(*bus, serialNumber);
    // Enumerating the instruments opens each for a moment: an open that meets it is tried again.
    for (int attempt = 0; number >= 0 && attempt < kOpenAttempts; ++attempt) {
        // There are at most five attempts, with four waits of 10 ms between them.
        if (attempt > 0) std::this_thread::sleep_for(kOpenRetryDelay);
        std::unique_ptr<instrument_bus::DriverDevice> device = bus->openDriverDevice(number);
        std::string serial;
        // Reading the serial again on the opened device confirms it is the instrument found by the
        // walk, even if the numbering changed in between.
        if (!device || !serialOf(*device, serial) || !serialMatches(serial, serialNumber)) continue;
        port.reset(new InstrumentPort(std::move(device), serialNumber));
        return true;
    }
    setError("Instrument " + std::to_string(serialNumber) + " not found, or used by another application.");
    return false;
}

bool InstrumentPort::close() {
    if (!port) {
        setError("No instrument port open.");
        return false;
    }
    port.reset();
    return true;
}

InstrumentPort* InstrumentPort::current() {
    if (!port) setError("No instrument port open.");
    return port.get();
}

CommandResult InstrumentPort::command(const std::vector<uint8_t>& frame) {
    CommandResult result;
    std::vector<uint8_t> reply(VXL_FRAME_SIZE);
    // A reply shorter than one byte counts as a lost link: linkOk stays false and ok() fails. With
    // n = 5, the status is reply[0] and the payload is 4 bytes.
    const int n = device_->transact(frame.data(), int(frame.size()), reply.data(), int(reply.size()));
    if (n < 1) return result;
    result.linkOk = true;
    result.status = reply[0];
    result.payload.assign(reply.begin() + 1, reply.begin() + n);
    return result;
}

CommandResult InstrumentPort::connect() {
    return command({VXL_CMD_CONNECT});
}
CommandResult InstrumentPort::disconnect() {
    return command({VXL_CMD_DISCONNECT});
}
CommandResult InstrumentPort::erase() {
    return command({VXL_CMD_ERASE});
}
CommandResult InstrumentPort::run() {
    return command({VXL_CMD_RUN});
}
CommandResult InstrumentPort::enableButton(bool enable) {
    // The enable flag is sent as one byte, 0 or 1.
    return command({VXL_CMD_BUTTON_ENABLE, uint8_t(enable)});
}
CommandResult InstrumentPort::readButton() {
    return command({VXL_CMD_BUTTON_READ});
}

CommandResult InstrumentPort::read(uint32_t address, uint16_t count) {
    // The frame is 7 bytes: the command, a 4-byte address and a 2-byte count.
    std::vector<uint8_t> frame{VXL_CMD_READ};
    putU32(frame, address);
    putU16(frame, count);
    return command(frame);
}

CommandResult InstrumentPort::write(uint32_t address, const uint8_t* data, uint16_t count) {
    std::vector<uint8_t> frame{VXL_CMD_WRITE};
    putU32(frame, address);
    putU16(frame, count);
    // data must hold count bytes; the frame grows to 7 + count bytes.
    frame.insert(frame.end(), data, data + count);
    return command(frame);
}

} // namespace hcs12
