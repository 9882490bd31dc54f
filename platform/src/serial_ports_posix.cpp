// The serial ports present: device folder entries and the COM<n> settings.
#include "platform/serial_ports.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/serial_line.h"

// Declared here so that configuredNumbers can walk every NAME=value setting of the process.
extern char** environ;

namespace platform {
namespace {

// compare clamps the count at the end of text, so a text shorter than prefix compares unequal and
// never matches.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// An 8250-style slot without hardware reports type 0; without sysfs we cannot tell.
bool isPresentUart(const SerialPortScan& where, const std::string& name) {
    std::ifstream type(where.ttyClassFolder + "/" + name + "/type");
    int value = -1;
    // A missing or unreadable type file makes the extraction fail, so the port counts as present.
    // Only a readable value of 0 excludes it; for example, a ttyS3 whose type reads 0 is dropped.
    return !(type >> value) || value != 0;
}

// An unopenable folder gives an empty list. Entries named ttyUSB* and ttyACM* are always kept,
// while ttyS* entries are kept only when isPresentUart agrees; the paths returned are full.
std::vector<std::string> serialDevices(const SerialPortScan& where) {
    std::vector<std::string> devices;
    DIR* folder = ::opendir(where.deviceFolder.c_str());
    if (!folder) return devices;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        const bool usb = startsWith(name, "ttyUSB") || startsWith(name, "ttyACM");
        if (usb || (startsWith(name, "ttyS") && isPresentUart(where, name)))
            devices.push_back(where.deviceFolder + "/" + name);
    }
    ::closedir(folder);
    // This is plain string order, so a ttyS10 path sorts before a ttyS2 path.
    std::sort(devices.begin(), devices.end());
    return devices;
}

// COM numbers named by SENSOR_TOOLS_COM<n> settings.
std::vector<int> configuredNumbers() {
    const std::string prefix = "SENSOR_TOOLS_COM";
    std::vector<int> numbers;
    for (char** variable = environ; variable && *variable; ++variable) {
        const std::string text = *variable;
        const auto equals = text.find('=');
        // Skips names without the prefix, settings without '=', settings with no digits or more
        // than six characters before '=', and settings with an empty value. For example,
        // "SENSOR_TOOLS_COM7=/dev/ttyUSB0" passes with digits "7". The six-character cap keeps
        // stoi within int range.
        if (!startsWith(text, prefix) || equals == std::string::npos || equals == prefix.size() ||
            equals > prefix.size() + 6 || equals + 1 == text.size())
            continue;
        const std::string digits = text.substr(prefix.size(), equals - prefix.size());
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const int number = std::stoi(digits);
            // "0" or "000" gives 0 and is ignored, so configured numbers start at 1.
            if (number > 0) numbers.push_back(number);
        }
    }
    return numbers;
}

} // namespace

// Every numbered port comes first, in ascending number order because the map is ordered. Each
// found device that no number names follows, with number 0.
std::vector<SerialPortEntry> listSerialPorts(const SerialPortScan& where) {
    std::map<int, std::string> numbered;
    // Configured numbers are kept whether or not their device exists in the device folder.
    for (int number : configuredNumbers())
        numbered[number] = platform::comPortDevicePath(number);

    const std::vector<std::string> devices = serialDevices(where);
    // Numbers from 1 to highestNumber are added only when their path is among the devices found.
    // If highestNumber is 0 or less, none are added.
    for (int number = 1; number <= where.highestNumber; ++number) {
        const std::string path = platform::comPortDevicePath(number);
        if (std::find(devices.begin(), devices.end(), path) != devices.end()) numbered[number] = path;
    }

    std::vector<SerialPortEntry> ports;
    for (const auto& [number, device] : numbered)
        ports.push_back({number, device});
    for (const auto& device : devices) {
        // This is a linear search through the numbered entries, so a device already named by a
        // number is not listed a second time as number 0.
        const bool reached = std::any_of(numbered.begin(), numbered.end(),
                                         [&](const auto& entry) { return entry.second == device; });
        if (!reached) ports.push_back({0, device});
    }
    return ports;
}

} // namespace platform
