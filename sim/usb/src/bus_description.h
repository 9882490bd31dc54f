#pragma once
// The simulated bus as its description file states it.
#include <cstdint>
#include <string>
#include <vector>

namespace usb_sim {

struct DeviceDescription {
    std::string serial;
    std::string manufacturer = "Vexel";
    std::string product = "Vexel USB BDM";
    uint16_t vendorId = 0x1649;
    uint16_t productId = 0x0101;
    uint16_t language = 0x0409;
    bool held = false;
    bool plugged = true;
    std::string target = "MC9S12NE64"; // "none": nothing on the debug interface
    uint32_t latencyMicroseconds = 0;
};

// Parses the description text; lines without a serial number are skipped, unplugged devices left out.
std::vector<DeviceDescription> parseBusDescription(const std::string& text);

} // namespace usb_sim
