#pragma once
// A drop-down list of the serial ports by COM number (see serial_port_list.h).
// Devices that no COM number reaches are shown, disabled, with the setting that
// would reach them.
#include <QComboBox>

#include "outside/serial_port_list.h"

namespace outside {

class SerialPortComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit SerialPortComboBox(QWidget* parent = nullptr);

    // Lists the ports of this machine (or of the given folders).
    void init();
    void init(const SerialPortScan& where);
    // Selects the port; a number that is not listed is added, so that the current port
    // stays choosable. Returns false for numbers below 1.
    bool selectPort(int number);
    // The chosen COM number, 0 when none is chosen.
    int getSelectedPort() const;

  private:
    void addPort(const SerialPortEntry& port);
};

} // namespace outside
