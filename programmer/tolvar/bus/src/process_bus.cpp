#include <cstdlib>
#include <mutex>

#include "backends.h"
#include "instrument_bus/instrument_bus.h"
#include "programmer/simulated_bus.h"

namespace instrument_bus {

std::string driverDevicePath(int number) { return "vxldrv01-" + std::to_string(number); }

Bus* processBus(std::string& error) {
    // Chosen once per process: a running program does not switch between real and simulated USB.
    // The bus is never destroyed: a worker thread may close its driver device at thread exit, after
    // the module holding this code has been unloaded and its static objects destroyed.
    static std::once_flag chosen;
    static Bus* bus = nullptr;
    static std::string* chooseError = new std::string;
    std::call_once(chosen, [] {
        const char* description = std::getenv(VXL_SIMULATED_BUS_VARIABLE);
        bus = (description && *description ? makeSimulatedBus(*chooseError) : makeLibusbBus(*chooseError)).release();
    });
    if (!bus) error = *chooseError;
    return bus;
}

} // namespace instrument_bus
