#pragma once
// The serial ports present on this machine, as a technician picks them: by COM number.
// platform::comPortDevicePath says which device a number opens (the settings
// SENSOR_TOOLS_COM<n>, else the on-board ports). Devices that no number reaches, such
// as most USB adapters without a setting, are listed with number 0 so that the user
// sees them and can map them.
#include <string>
#include <vector>

namespace platform {

struct SerialPortEntry {
    int number = 0; // COM number; 0 when no number opens this device
    std::string device;

    bool operator==(const SerialPortEntry& other) const {
        return number == other.number && device == other.device;
    }
};

// Where to look: the device folder (on-board /dev/ttyS*, USB /dev/ttyUSB* and /dev/ttyACM*) and
// the tty class folder, which tells real on-board UARTs from empty slots.
struct SerialPortScan {
    std::string deviceFolder = "/dev";
    std::string ttyClassFolder = "/sys/class/tty";
    int highestNumber = 256;
};

// Numbered ports in ascending order, then the unreachable devices by name.
std::vector<SerialPortEntry> listSerialPorts(const SerialPortScan& where = {});

} // namespace platform
