#include "outside/serial_port_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_folder.h"

TEST(SerialPortList, NumbersDevicesThroughThePortSettings) {
    TempFolder root;
    const std::string dev = root.file("dev");
    const std::string sys = root.file("sys");
    std::filesystem::create_directories(dev);
    for (const char* name : {"ttyS0", "ttyS1", "ttyUSB0", "ttyUSB1", "ttyACM0", "tty0", "null"})
        root.write(std::string("dev/") + name, "");
    std::filesystem::create_directories(sys + "/ttyS0");
    std::filesystem::create_directories(sys + "/ttyS1");
    root.write("sys/ttyS0/type", "4\n");
    root.write("sys/ttyS1/type", "0\n"); // an empty slot

    // A setting reaches one USB adapter and one device that is not in the folder.
    ::setenv("SENSOR_TOOLS_COM1", (dev + "/ttyS0").c_str(), 1);
    ::setenv("SENSOR_TOOLS_COM12", (dev + "/ttyUSB1").c_str(), 1);
    ::setenv("SENSOR_TOOLS_COM40", "/dev/pts/77", 1);
    ::setenv("SENSOR_TOOLS_COMX", "/dev/ignored", 1);

    const auto ports = outside::listSerialPorts({dev, sys, 64});
    const std::vector<outside::SerialPortEntry> expected = {{1, dev + "/ttyS0"},
                                                            {12, dev + "/ttyUSB1"},
                                                            {40, "/dev/pts/77"},
                                                            {0, dev + "/ttyACM0"},
                                                            {0, dev + "/ttyUSB0"}};
    EXPECT_EQ(ports, expected);

    for (const char* name :
         {"SENSOR_TOOLS_COM1", "SENSOR_TOOLS_COM12", "SENSOR_TOOLS_COM40", "SENSOR_TOOLS_COMX"})
        ::unsetenv(name);
    EXPECT_TRUE(outside::listSerialPorts({root.file("absent"), sys, 8}).empty());
}
