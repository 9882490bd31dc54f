/*
 * Fills the caller's instrument records in two passes over one bus. A walk reads each device
 * descriptor and counts every device with the Vexel vendor and product IDs. For the first
 * `capacity` of them it copies the manufacturer, product and serial strings, read in the device's
 * first language. A second pass opens driver devices, reads each one's serial through the driver's
 * fixed-language request, and marks each walked record with that serial as opened, storing the
 * driver's path. When the walk found none, driver devices fill records themselves and raise the
 * count; failures land in the shared error text through setError.
 */
#include "device_discovery.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "error_text.h"

namespace tolvar {
namespace {

using instrument_bus::DriverDevice;
using instrument_bus::UsbDevice;

constexpr uint8_t kStringDescriptorType = 3;
// A string descriptor's length is one byte, so no descriptor is longer than 255 bytes.
constexpr int kMaxStringDescriptor = 255;
// 0x0409 is the USB language ID for US English; the driver requests always use it, while the walk
// asks the device for its own language.
constexpr uint16_t kDriverLanguage = 0x0409;
constexpr uint8_t kManufacturerIndex = 1, kProductIndex = 2, kSerialIndex = 3;
// Stored in place of a driver string that failed to read, so the failure shows in the record, and
// a serial comparison against it matches only a record holding this same text.
const char* const kUnreadable = "ERROR";

// Little-endian, as USB descriptors are: bytes 0x49 0x16 give 0x1649.
uint16_t u16At(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Keeps at most sizeof field - 1 bytes and always terminates, so a longer text is cut, and a UTF-8
// sequence may be split at the cut.
void copyField(char (&field)[VXL_INSTRUMENT_STRING_SIZE], const std::string& text) {
    const size_t n = std::min(text.size(), sizeof field - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Gives every record a known state before any bus access; records beyond the count keep exactly
// this: ids, empty strings, 0xFF reserved bytes and the not-opened status.
void prepare(VxlInstrumentRecord& record) {
    record.vendorId = VXL_VENDOR_ID;
    record.productId = VXL_PRODUCT_ID;
    record.manufacturer[0] = record.product[0] = record.serialNumber[0] = record.devicePath[0] = '\0';
    std::memset(record.reserved, 0xFF, sizeof record.reserved);
    record.status = VXL_INSTRUMENT_STATUS_NOT_OPENED;
}

// UTF-16LE units to UTF-8, as the bus walk stores strings.
std::string utf8From(const uint8_t* units, int unitCount) {
    // Each unit is encoded on its own in one to three bytes; for example 0x00E4 becomes 0xC3 0xA4
    // (0xC0 | 3, then 0x80 | 0x24).
    std::string text;
    for (int i = 0; i < unitCount; ++i) {
        const uint16_t u = u16At(units + 2 * i);
        if (u < 0x80) {
            text.push_back(char(u));
        } else if (u < 0x800) {
            text.push_back(char(0xC0 | u >> 6));
            text.push_back(char(0x80 | (u & 0x3F)));
        } else {
            text.push_back(char(0xE0 | u >> 12));
            text.push_back(char(0x80 | (u >> 6 & 0x3F)));
            text.push_back(char(0x80 | (u & 0x3F)));
        }
    }
    return text;
}

// String descriptor read as the bus walk does it: empty when it cannot be read.
std::string walkString(UsbDevice& device, uint8_t index, uint16_t language) {
    uint8_t buffer[kMaxStringDescriptor];
    const int n = device.stringDescriptor(index, language, buffer, sizeof buffer);
    // Fewer than two bytes, or a descriptor type other than 3 in byte 1, gives an empty string,
    // which leaves the prepared empty field.
    if (n < 2 || buffer[1] != kStringDescriptorType) return {};
    // The unit count comes from the smaller of the bytes received and the declared bLength: with n
    // = 10 and bLength 8, length 8 gives (8 - 2) / 2 = 3 units, and an odd length drops its last
    // byte.
    const int length = std::min<int>(n, buffer[0]);
    return utf8From(buffer + 2, std::max(0, length - 2) / 2);
}

// Bytes 14, 15 and 16 of a standard device descriptor are the manufacturer, product and serial
// string indexes, and index 0 means the device has no such string. The language list (descriptor
// 0) is read once, lazily, and its first entry at bytes 2-3 is used. If it cannot be read, the
// function returns with all three fields still empty, because no field is written before that
// first read.
void fillFromWalk(UsbDevice& device, const uint8_t (&descriptor)[instrument_bus::kDeviceDescriptorSize],
                  VxlInstrumentRecord& record) {
    bool languageKnown = false;
    uint16_t language = 0;
    char(*const fields[])[VXL_INSTRUMENT_STRING_SIZE] = {&record.manufacturer, &record.product,
                                                         &record.serialNumber};
    for (int i = 0; i < 3; ++i) {
        const uint8_t index = descriptor[14 + i];
        if (index == 0) continue;
        if (!languageKnown) {
            uint8_t languages[4] = {};
            if (device.stringDescriptor(0, 0, languages, sizeof languages) < 4) return;
            language = u16At(languages + 2);
            languageKnown = true;
        }
        copyField(*fields[i], walkString(device, index, language));
    }
}

// The driver's string request: length first, then the whole descriptor, each unit one character.
bool driverString(DriverDevice& device, uint8_t index, std::string& text) {
    // The first 4-byte request only learns bLength from byte 0; the second asks for exactly that
    // many bytes.
    uint8_t header[4] = {};
    if (device.stringDescriptor(index, kDriverLanguage, header, sizeof header) < 0) {
        setError(kInternal, "DeviceIoControl error.");
        return false;
    }
    const int length = header[0];
    uint8_t buffer[kMaxStringDescriptor + 1] = {};
    const int n = length > 0 ? device.stringDescriptor(index, kDriverLanguage, buffer, length) : 0;
    if (n < 0) {
        setError(kInternal, "DeviceIoControl error.");
        return false;
    }
    // Fewer than 4 bytes hold no character, so an empty descriptor counts as a parse failure and
    // the caller stores "ERROR".
    if (n < 4) {
        setError(kInternal, "ParseStringDescriptor error.");
        return false;
    }
    // Only the low byte of each UTF-16 unit is kept, and at most VXL_INSTRUMENT_STRING_SIZE - 1
    // units: with bLength 10 and n = 10, (10 - 2) / 2 = 4 characters come from bytes 2, 4, 6 and
    // 8.
    const int units = std::min((std::min(n, length) - 2) / 2, VXL_INSTRUMENT_STRING_SIZE - 1);
    text.clear();
    for (int i = 0; i < units; ++i)
        text.push_back(char(buffer[2 + 2 * i]));
    return true;
}

std::string driverStringOrMark(DriverDevice& device, uint8_t index) {
    std::string text;
    return driverString(device, index, text) ? text : kUnreadable;
}

// Bytes 8-9 and 10-11 of a device descriptor hold idVendor and idProduct.
bool isInstrument(const uint8_t (&descriptor)[instrument_bus::kDeviceDescriptorSize]) {
    return u16At(descriptor + 8) == VXL_VENDOR_ID && u16At(descriptor + 10) == VXL_PRODUCT_ID;
}

// Counts every instrument on the bus and fills the records of the first `capacity` of them.
bool walkBus(instrument_bus::Bus& bus, VxlInstrumentRecord* records, uint32_t capacity, uint32_t& matches) {
    std::vector<std::unique_ptr<UsbDevice>> devices;
    std::string error;
    if (!bus.walk(devices, error)) {
        setError(kUsbCommunication, error.empty() ? std::string() : " " + error);
        return false;
    }
    for (auto& device : devices) {
        uint8_t descriptor[instrument_bus::kDeviceDescriptorSize];
        if (!device->deviceDescriptor(descriptor) || !isInstrument(descriptor)) continue;
        // Matches past `capacity` are counted but not read, so the count can exceed the number of
        // records filled.
        if (matches < capacity) fillFromWalk(*device, descriptor, records[matches]);
        ++matches;
    }
    return true;
}

// Accepts at most `capacity` driver devices, and `opened` counts accepted driver devices, not
// marked records. With walked instruments, every record among the first min(matches, capacity)
// whose serial equals the driver's gets the opened status and the path, so two records with the
// same serial are both marked. Without walked instruments, each accepted driver device fills
// records[opened] from driver strings and adds one to `count`.
void openDriverDevices(instrument_bus::Bus& bus, VxlInstrumentRecord* records, uint32_t capacity,
                       uint32_t matches, int32_t& count) {
    uint32_t opened = 0;
    for (int i = 0; i < instrument_bus::kDriverDeviceCount && opened < capacity; ++i) {
        std::unique_ptr<DriverDevice> device = bus.openDriverDevice(i);
        if (!device) continue;
        uint8_t descriptor[instrument_bus::kDeviceDescriptorSize];
        // A descriptor failure records the internal error but moves on to the next index, so the
        // call can still return true with that text set.
        if (!device->deviceDescriptor(descriptor)) {
            setError(kInternal, "DeviceIoControl error.");
            continue;
        }
        // Only the product ID is checked here, not the vendor ID.
        if (u16At(descriptor + 10) != VXL_PRODUCT_ID) continue;
        if (matches > 0) {
            const std::string serial = driverStringOrMark(*device, kSerialIndex);
            for (uint32_t r = 0; r < std::min(matches, capacity); ++r) {
                if (serial != records[r].serialNumber) continue;
                records[r].status = VXL_INSTRUMENT_STATUS_OPENED;
                copyField(records[r].devicePath, device->path());
            }
        } else {
            VxlInstrumentRecord& record = records[opened];
            record.status = VXL_INSTRUMENT_STATUS_OPENED;
            copyField(record.devicePath, device->path());
            copyField(record.serialNumber, driverStringOrMark(*device, kSerialIndex));
            copyField(record.manufacturer, driverStringOrMark(*device, kManufacturerIndex));
            copyField(record.product, driverStringOrMark(*device, kProductIndex));
            ++count;
        }
        ++opened;
    }
}

} // namespace

// Records are prepared before the null-bus check, so even a failed call leaves them prepared;
// `count` is written only after a successful walk and is otherwise left as the caller gave it.
bool discoverInstruments(instrument_bus::Bus* bus, const std::string& busError, VxlInstrumentRecord* records,
                         uint32_t capacity, int32_t& count) {
    for (uint32_t i = 0; i < capacity; ++i)
        prepare(records[i]);
    if (!bus) {
        setError(kUsbCommunication, " " + busError);
        return false;
    }
    uint32_t matches = 0;
    if (!walkBus(*bus, records, capacity, matches)) return false;
    count = static_cast<int32_t>(matches);
    // The driver pass adds to `count` only when `matches` is 0.
    openDriverDevices(*bus, records, capacity, matches, count);
    return true;
}

} // namespace tolvar
