/*
 * Declares the factories that build the libusb and simulated bus backends.
 */
#pragma once
#include "instrument_bus/instrument_bus.h"

namespace instrument_bus {

std::unique_ptr<Bus> makeLibusbBus(std::string& error);
std::unique_ptr<Bus> makeSimulatedBus(std::string& error);

} // namespace instrument_bus
