/*
 * Builds a SerialPortComboBox from a fake device folder inside a temporary folder. An environment
 * variable ties COM7 to ttyUSB0. The test checks the order of the listed ports, the disabled
 * entry, and how selecting adds ports that were not found.
 */
#include "outside/serial_port_combo_box.h"

#include <QStandardItemModel>

#include <filesystem>

#include "qt_test_app.h"
#include "temp_folder.h"

using outside::SerialPortComboBox;

TEST(SerialPortComboBox, ListsSelectsAndAddsPorts) {
    testApplication();
    TempFolder root;
    std::filesystem::create_directories(root.file("dev"));
    root.write("dev/ttyUSB0", "");
    root.write("dev/ttyACM3", "");
    ::setenv("SENSOR_TOOLS_COM7", root.file("dev/ttyUSB0").c_str(), 1);

    SerialPortComboBox ports;
    // The sys folder is never created.
    ports.init({root.file("dev"), root.file("sys"), 16});
    ::unsetenv("SENSOR_TOOLS_COM7");

    // Two entries: ttyUSB0 listed as COM7, and ttyACM3 with no COM number.
    ASSERT_EQ(ports.count(), 2);
    EXPECT_TRUE(ports.itemText(0).startsWith("COM7"));
    EXPECT_TRUE(ports.itemText(1).contains("ttyACM3"));
    auto* items = qobject_cast<QStandardItemModel*>(ports.model());
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->item(1)->isEnabled()); // no COM number reaches it
    EXPECT_EQ(ports.getSelectedPort(), 0);

    EXPECT_TRUE(ports.selectPort(7));
    EXPECT_EQ(ports.getSelectedPort(), 7);
    EXPECT_EQ(ports.count(), 2);

    // The current port stays choosable even when it is not found.
    EXPECT_TRUE(ports.selectPort(3));
    EXPECT_EQ(ports.getSelectedPort(), 3);
    // COM3 was not found, so selecting it adds an entry at the front, which gives three.
    ASSERT_EQ(ports.count(), 3);
    EXPECT_TRUE(ports.itemText(0).startsWith("COM3"));
    EXPECT_TRUE(ports.itemText(1).startsWith("COM7"));
    // Port 0 is refused, and the selection stays at 3.
    EXPECT_FALSE(ports.selectPort(0));
    EXPECT_EQ(ports.getSelectedPort(), 3);
}
