/*
 * A combo box of serial ports. init() fills it from a port scan and leaves nothing selected.
 * addPort() inserts numbered ports in ascending COM order, with the number as item data, and
 * appends unnumbered devices as disabled entries with data 0. selectPort() adds a port the scan
 * missed before selecting it.
 */
#include "outside/serial_port_combo_box.h"

#include <QStandardItemModel>

#include "platform/serial_line.h"

namespace outside {

SerialPortComboBox::SerialPortComboBox(QWidget* parent) : QComboBox(parent) {}

void SerialPortComboBox::init() {
    init(SerialPortScan{});
}

void SerialPortComboBox::init(const SerialPortScan& where) {
    clear();
    for (const auto& port : listSerialPorts(where))
        addPort(port);
    setCurrentIndex(-1);
}

void SerialPortComboBox::addPort(const SerialPortEntry& port) {
    const QString device = QString::fromStdString(port.device);
    if (port.number > 0) {
        // Keep the list in COM order when a port is added later.
        int at = 0;
        // Stops at a disabled entry (data 0) or a larger number. For example, with COM1 and COM5
        // listed, adding COM3 inserts it at index 1.
        while (at < count() && itemData(at).toInt() > 0 && itemData(at).toInt() < port.number)
            ++at;
        insertItem(at, QStringLiteral("COM%1  (%2)").arg(port.number).arg(device), port.number);
        return;
    }
    addItem(tr("%1  (no COM number: set SENSOR_TOOLS_COM<n>=%1)").arg(device), 0);
    if (auto* items = qobject_cast<QStandardItemModel*>(model())) items->item(count() - 1)->setEnabled(false);
}

bool SerialPortComboBox::selectPort(int number) {
    if (number < 1) return false;
    int index = findData(number);
    if (index < 0) {
        addPort({number, platform::comPortDevicePath(number)});
        index = findData(number);
    }
    setCurrentIndex(index);
    return true;
}

int SerialPortComboBox::getSelectedPort() const {
    // Gives 0 when nothing is selected, the same value that unnumbered entries carry.
    return currentIndex() < 0 ? 0 : currentData().toInt();
}

} // namespace outside
