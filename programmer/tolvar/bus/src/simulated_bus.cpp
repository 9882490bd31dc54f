// Backend over the simulated bus library, loaded from beside this module at run time so that
// the programmer libraries never link the simulator.
#include "programmer/simulated_bus.h"
#include "backends.h"
#include "platform/dynamic_library.h"

namespace instrument_bus {
namespace {

// Table of the simulator's entry points. It is shared as const, so every bus and device keeps the
// same table alive.
struct SimulatorEntries {
    UsbSimDeviceCountFn deviceCount = nullptr;
    UsbSimDeviceDescriptorFn deviceDescriptor = nullptr;
    UsbSimStringDescriptorFn stringDescriptor = nullptr;
    UsbSimOpenFn open = nullptr;
    UsbSimCloseFn close = nullptr;
    UsbSimHandleDeviceFn handleDevice = nullptr;
    UsbSimTransactFn transact = nullptr;
};

using Simulator = std::shared_ptr<const SimulatorEntries>;

class SimulatedUsbDevice : public UsbDevice {
  public:
    // The index is the device's position among the count read by the walk that created it.
    SimulatedUsbDevice(Simulator sim, int32_t index) : sim_(std::move(sim)), index_(index) {}
    bool deviceDescriptor(uint8_t (&descriptor)[kDeviceDescriptorSize]) override {
        // The entry reports success as 1; any other value fails.
        return sim_->deviceDescriptor(index_, descriptor) == 1;
    }
    int stringDescriptor(uint8_t index, uint16_t language, uint8_t* buffer, int length) override {
        return sim_->stringDescriptor(index_, index, language, buffer, length);
    }

  private:
    Simulator sim_;
    int32_t index_;
};

class SimulatedDriverDevice : public DriverDevice {
  public:
    SimulatedDriverDevice(Simulator sim, int32_t handle, int number)
        : DriverDevice(driverDevicePath(number)), sim_(std::move(sim)), handle_(handle) {}
    // The simulator handle is closed once, when the device is destroyed.
    ~SimulatedDriverDevice() override { sim_->close(handle_); }
    bool deviceDescriptor(uint8_t (&descriptor)[kDeviceDescriptorSize]) override {
        // The device behind the handle is looked up on each request, and a negative result fails
        // the request.
        const int32_t device = sim_->handleDevice(handle_);
        return device >= 0 && sim_->deviceDescriptor(device, descriptor) == 1;
    }
    int stringDescriptor(uint8_t index, uint16_t language, uint8_t* buffer, int length) override {
        const int32_t device = sim_->handleDevice(handle_);
        return device < 0 ? -1 : sim_->stringDescriptor(device, index, language, buffer, length);
    }
    int transact(const uint8_t* command, int length, uint8_t* reply, int capacity) override {
        // The simulator's result passes through unchanged: the reply length or a negative failure.
        return sim_->transact(handle_, command, length, reply, capacity);
    }

  private:
    Simulator sim_;
    int32_t handle_;
};

class SimulatedBus : public Bus {
  public:
    explicit SimulatedBus(Simulator sim) : sim_(std::move(sim)) {}

    bool walk(std::vector<std::unique_ptr<UsbDevice>>& devices, std::string& error) override {
        // A negative count means the description file could not be read.
        const int32_t count = sim_->deviceCount();
        if (count < 0) {
            error = "simulated bus description cannot be read";
            return false;
        }
        for (int32_t i = 0; i < count; ++i)
            devices.push_back(std::make_unique<SimulatedUsbDevice>(sim_, i));
        return true;
    }

    std::unique_ptr<DriverDevice> openDriverDevice(int number) override {
        // The driver device number goes straight to the simulator, and a negative handle means no
        // such device or one already held.
        const int32_t handle = sim_->open(number);
        if (handle < 0) return nullptr;
        return std::make_unique<SimulatedDriverDevice>(sim_, handle, number);
    }

  private:
    Simulator sim_;
};

// Binds one entry point; a missing one is named in `missing`.
template <typename Fn>
bool bind(const platform::DynamicLibrary& library, const char* name, Fn& entry, std::string& missing) {
    // The symbol address is converted to the entry's function pointer type.
    entry = reinterpret_cast<Fn>(library.symbol(name));
    // The || chain below stops at the first failed bind, so `missing` names the first entry point
    // absent.
    if (!entry) missing = name;
    return entry != nullptr;
}

} // namespace

std::unique_ptr<Bus> makeSimulatedBus(std::string& error) {
    // Beside this module first; then by name, which also finds a simulator the program already has
    // loaded (a driver copied elsewhere shares the one instance); then beside the program.
    const std::string candidates[] = {
        platform::DynamicLibrary::moduleDirectory(reinterpret_cast<const void*>(&makeSimulatedBus)) +
            VXL_SIMULATED_BUS_LIBRARY,
        VXL_SIMULATED_BUS_LIBRARY,
        platform::DynamicLibrary::executableDirectory() + VXL_SIMULATED_BUS_LIBRARY};
    platform::DynamicLibrary library;
    // The first candidate that loads wins; if none loads, lastError reports the failure from the
    // last one tried.
    for (const std::string& candidate : candidates)
        if (library.load(candidate)) break;
    if (!library.isLoaded()) {
        error = "simulated bus not available: " + library.lastError();
        return nullptr;
    }
    SimulatorEntries entries;
    std::string missing;
    // All seven entry points are required; a single missing one rejects the whole library.
    if (!bind(library, "usb_sim_device_count", entries.deviceCount, missing) ||
        !bind(library, "usb_sim_device_descriptor", entries.deviceDescriptor, missing) ||
        !bind(library, "usb_sim_string_descriptor", entries.stringDescriptor, missing) ||
        !bind(library, "usb_sim_open", entries.open, missing) ||
        !bind(library, "usb_sim_close", entries.close, missing) ||
        !bind(library, "usb_sim_handle_device", entries.handleDevice, missing) ||
        !bind(library, "usb_sim_transact", entries.transact, missing)) {
        error = "simulated bus incomplete: no " + missing;
        return nullptr;
    }
    library.release(); // stays for the life of the process, like the bus it stands for
    // The bound entries are copied into the shared const table that the bus and its devices use.
    return std::make_unique<SimulatedBus>(std::make_shared<const SimulatorEntries>(entries));
}

} // namespace instrument_bus
