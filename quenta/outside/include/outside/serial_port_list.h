#pragma once
// The serial ports a technician can choose from, by COM number: the platform's list.
#include "platform/serial_ports.h"

namespace outside {

using platform::listSerialPorts;
using platform::SerialPortEntry;
using platform::SerialPortScan;

} // namespace outside
