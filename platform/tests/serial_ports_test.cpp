/*
 * Checks that listSerialPorts numbers devices through the SENSOR_TOOLS_COM<n> environment settings
 * and lists the remaining serial devices after them. A temporary folder stands in for the device
 * folder and the tty class folder. The test builds device files and type files there, sets the
 * environment, and compares the whole result. It then clears the settings and checks that a
 * missing device folder gives an empty list.
 */
#include "platform/serial_ports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// A private folder standing in for /dev and /sys/class/tty.
class TempFolder {
  public:
    // mkdtemp replaces the XXXXXX in place, so pattern names the created folder on success; on
    // failure path_ stays empty and the destructor removes nothing.
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "serial-ports-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code form of remove_all keeps a failed cleanup from throwing out of the
        // destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The temporary ofstream closes at the end of the statement, so the file holds its text before
    // the next call reads it.
    void write(const std::string& name, const std::string& text) const { std::ofstream(file(name)) << text; }

  private:
    std::string path_;
};

} // namespace

TEST(SerialPortList, NumbersDevicesThroughThePortSettings) {
    TempFolder root;
    const std::string dev = root.file("dev");
    const std::string sys = root.file("sys");
    std::filesystem::create_directories(dev);
    // Every name becomes an empty file; the expected list below shows that tty0 and null are left
    // out.
    for (const char* name : {"ttyS0", "ttyS1", "ttyUSB0", "ttyUSB1", "ttyACM0", "tty0", "null"})
        root.write(std::string("dev/") + name, "");
    std::filesystem::create_directories(sys + "/ttyS0");
    std::filesystem::create_directories(sys + "/ttyS1");
    // ttyS0 reports type 4 while ttyS1 reports 0, and only ttyS0 appears in the expected list.
    root.write("sys/ttyS0/type", "4\n");
    root.write("sys/ttyS1/type", "0\n"); // an empty slot

    // A setting reaches one USB adapter and one device that is not in the folder.
    ::setenv("SENSOR_TOOLS_COM1", (dev + "/ttyS0").c_str(), 1);
    ::setenv("SENSOR_TOOLS_COM12", (dev + "/ttyUSB1").c_str(), 1);
    ::setenv("SENSOR_TOOLS_COM40", "/dev/pts/77", 1);
    ::setenv("SENSOR_TOOLS_COMX", "/dev/ignored", 1);

    const auto ports = platform::listSerialPorts({dev, sys, 64});
    // Numbered entries come first in ascending number, including /dev/pts/77, which is not in the
    // folder; unnumbered devices follow with number 0 in name order. ttyS0 and ttyUSB1 appear
    // once, under their numbers, and SENSOR_TOOLS_COMX adds nothing.
    const std::vector<platform::SerialPortEntry> expected = {{1, dev + "/ttyS0"},
                                                             {12, dev + "/ttyUSB1"},
                                                             {40, "/dev/pts/77"},
                                                             {0, dev + "/ttyACM0"},
                                                             {0, dev + "/ttyUSB0"}};
    EXPECT_EQ(ports, expected);

    // The settings are removed before the second call, so they cannot reach it or other tests in
    // this process.
    for (const char* name :
         {"SENSOR_TOOLS_COM1", "SENSOR_TOOLS_COM12", "SENSOR_TOOLS_COM40", "SENSOR_TOOLS_COMX"})
        ::unsetenv(name);
    // With no device folder and no settings left, nothing is found.
    EXPECT_TRUE(platform::listSerialPorts({root.file("absent"), sys, 8}).empty());
}
