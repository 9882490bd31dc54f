#pragma once
// The serial ports a technician can choose from. A port is picked by its COM number;
// platform::comPortDevicePath says which device a number opens (the settings
// SENSOR_TOOLS_COM<n>, else the on-board ports). Devices that no number reaches, such
// as most USB adapters without a setting, are listed with number 0 so that the user
// sees them and can map them.
#include <string>
#include <vector>

namespace outside {

struct SerialPortEntry {
    int number = 0; // COM number; 0 when no number opens this device
    std::string device;

    bool operator==(const SerialPortEntry& other) const {
        return number == other.number && device == other.device;
    }
};

struct SerialPortScan {
    std::string deviceFolder = "/dev";
    std::string ttyClassFolder = "/sys/class/tty"; // tells real on-board UARTs from empty slots
    int highestNumber = 256;
};

// Numbered ports in ascending order, then the unreachable devices by name.
std::vector<SerialPortEntry> listSerialPorts(const SerialPortScan& where = {});

} // namespace outside
