#include <cstdlib>
#include <mutex>

#include "backends.h"
#include "instrument_bus/instrument_bus.h"
#include "programmer/simulated_bus.h"

namespace instrument_bus {

std::string driverDevicePath(int number) {
    return "vxldrv01-" + std::to_string(number);
}

Bus* processBus(std::string& error) {
    // Chosen once per process: a running program does not switch between real and simulated USB.
    // Opened devices share the backend's state with the bus, so a device closed at thread exit after
    // this module's static objects are gone still finds what it needs.
    static std::once_flag chosen;
    static std::unique_ptr<Bus> bus;
    static std::string chooseError;
    std::call_once(chosen, [] {
        const char* description = std::getenv(VXL_SIMULATED_BUS_VARIABLE);
        bus = description && *description ? makeSimulatedBus(chooseError) : makeLibusbBus(chooseError);
    });
    if (!bus) error = chooseError;
    return bus.get();
}

} // namespace instrument_bus
