/*
 * Turns the bus description text into the list of plugged devices. Each line that is not empty and
 * does not start with '#' describes one device. The line is split on ';', and each field is split
 * at its first '=' into a trimmed key and value that apply stores over the defaults of
 * DeviceDescription.
 */
#include "bus_description.h"

#include <cstdlib>
#include <sstream>

namespace usb_sim {
namespace {

// CR is trimmed too, so files with CRLF line ends parse the same way.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Base 0 follows C prefixes: "0x1649" is hex, "010" is octal 8, "12" is decimal; text that is not
// a number gives 0.
unsigned long number(const std::string& value) {
    return std::strtoul(value.c_str(), nullptr, 0);
}

// Unknown keys are ignored; the casts keep only the low bits, so vendor=0x10000 becomes 0.
void apply(DeviceDescription& device, const std::string& key, const std::string& value) {
    if (key == "serial")
        device.serial = value;
    else if (key == "manufacturer")
        device.manufacturer = value;
    else if (key == "product")
        device.product = value;
    else if (key == "vendor")
        device.vendorId = static_cast<uint16_t>(number(value));
    else if (key == "product_id")
        device.productId = static_cast<uint16_t>(number(value));
    else if (key == "language")
        device.language = static_cast<uint16_t>(number(value));
    else if (key == "held")
        device.held = number(value) != 0;
    else if (key == "plugged")
        device.plugged = number(value) != 0;
    else if (key == "target")
        device.target = value;
    else if (key == "latency_us")
        device.latencyMicroseconds = static_cast<uint32_t>(number(value));
}

} // namespace

std::vector<DeviceDescription> parseBusDescription(const std::string& text) {
    std::vector<DeviceDescription> devices;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        DeviceDescription device;
        std::istringstream fields(line);
        std::string field;
        // A key that appears twice keeps its last value, and fields without '=' are skipped.
        while (std::getline(fields, field, ';')) {
            const auto equals = field.find('=');
            if (equals == std::string::npos) continue;
            apply(device, trimmed(field.substr(0, equals)), trimmed(field.substr(equals + 1)));
        }
        // A device without a serial, or with plugged=0, is dropped from the list.
        if (!device.serial.empty() && device.plugged) devices.push_back(device);
    }
    return devices;
}

} // namespace usb_sim
