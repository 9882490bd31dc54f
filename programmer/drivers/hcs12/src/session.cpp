/*
 * Holds the one process-wide programming session: open picks a device from kDevices, and loadFile,
 * write and read move bytes between callers and a flash-sized buffer whose index 0 stands for
 * address kFlashFirst. Every member that touches the fields takes mutex_ first, and checkRange,
 * called only with that lock held, guards each buffer access so no copy leaves the window. image
 * and storeImage hand a whole copy of the buffer to a programming run and take one back. session()
 * returns the single instance.
 */
#include "session.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "driver_error.h"

namespace hcs12 {

// open compares names ignoring case but stores the entry from this table, so "mc9s12ne64" opens
// with device() returning "MC9S12NE64".
const char* const kDevices[] = {"MC9S12NE64", "MC9S12C64", "MC9S12GC64"};
const size_t kDeviceCount = sizeof kDevices / sizeof kDevices[0];

namespace {

// The only format loadFile accepts; any other value is refused before the file is opened.
constexpr int32_t kRawBinaryFormat = 0;

// At least four upper-case hex digits, e.g. 0x4000 or 0xFFFF, for the addresses in range errors.
std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

} // namespace

// The instrument type is checked first, so a wrong type is reported even for a valid device name.
// Opening refills the buffer with the erased value, dropping any image left from an earlier
// session.
bool Session::open(const std::string& instrumentType, const std::string& device) {
    if (instrumentType != VXL_INSTRUMENT_TYPE) {
        setError("Instrument type \"" + instrumentType + "\" is not supported.");
        return false;
    }
    for (size_t i = 0; i < kDeviceCount; ++i) {
        if (strcasecmp(kDevices[i], device.c_str()) != 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        device_ = kDevices[i];
        std::fill(buffer_.begin(), buffer_.end(), kErasedValue);
        return true;
    }
    setError("Device \"" + device + "\" is not supported.");
    return false;
}

void Session::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    device_.clear();
}

bool Session::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

std::string Session::device() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_;
}

bool Session::setSettings(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string error;
    if (!parseCommunicationSettings(text, settings_, error)) {
        setError(error);
        return false;
    }
    return true;
}

// The caller must hold mutex_. The end test subtracts instead of adding, so address + count is
// never formed: for address 0xFFFF the room is 0x10000 - 0xFFFF = 1 byte, so a count of 2 fails. A
// count of 0 at any in-window address passes.
bool Session::checkRange(int32_t address, int32_t count) const {
    if (!open_) {
        setError("No programming session open.");
        return false;
    }
    if (count < 0 || address < int32_t(kFlashFirst) || address > int32_t(kFlashLast) ||
        uint32_t(count) > kFlashLast + 1 - uint32_t(address)) {
        setError("Address range " + hex(uint32_t(address)) + " + " + std::to_string(count) +
                 " is outside memory space 0 (" + hex(kFlashFirst) + "-" + hex(kFlashLast) + ").");
        return false;
    }
    return true;
}

// Format and space are checked before the file is opened, and the size and range checks run before
// the buffer is touched, so a refused file leaves the buffer as it was. An accepted file replaces
// the whole buffer: bytes it does not cover read as erased afterwards.
bool Session::loadFile(const std::string& path, int32_t format, int32_t space, int32_t address) {
    if (format != kRawBinaryFormat || space != 0) {
        setError("Only raw binary images into memory space 0 can be loaded.");
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        setError("Cannot open the file \"" + path + "\".");
        return false;
    }
    std::vector<uint8_t> content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        setError("Cannot read the file \"" + path + "\".");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (content.empty() || content.size() > kFlashSize) {
        setError("The file \"" + path + "\" is empty or larger than the flash.");
        return false;
    }
    if (!checkRange(address, int32_t(content.size()))) return false;
    std::fill(buffer_.begin(), buffer_.end(), kErasedValue);
    // The buffer index is the address less kFlashFirst, e.g. address 0x8000 lands at index 0x4000.
    std::memcpy(buffer_.data() + (address - kFlashFirst), content.data(), content.size());
    return true;
}

bool Session::write(int32_t address, const uint8_t* data, int32_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A null pointer fails without recording an error; only a range failure sets a message.
    if (!data || !checkRange(address, count)) return false;
    std::memcpy(buffer_.data() + (address - kFlashFirst), data, size_t(count));
    return true;
}

bool Session::read(int32_t address, uint8_t* data, int32_t count) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!data || !checkRange(address, count)) return false;
    std::memcpy(data, buffer_.data() + (address - kFlashFirst), size_t(count));
    return true;
}

std::vector<uint8_t> Session::image() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return buffer_;
}

void Session::storeImage(const std::vector<uint8_t>& image) {
    std::lock_guard<std::mutex> lock(mutex_);
    buffer_ = image;
}

// A function-local static, built on first use and shared by every thread.
Session& session() {
    static Session instance;
    return instance;
}

} // namespace hcs12
