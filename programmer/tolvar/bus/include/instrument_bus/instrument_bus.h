#pragma once
// The instrument bus: the USB devices on the bus, and the instruments' driver devices opened for
// this process alone. Two backends: libusb for real instruments, and the simulated bus, chosen
// when the environment variable VXL_SIMULATED_BUS names a bus description file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace instrument_bus {

constexpr int kDeviceDescriptorSize = 18;

// Standard requests that reach a device without opening it for exclusive use.
class UsbDevice {
  public:
    virtual ~UsbDevice() = default;
    virtual bool deviceDescriptor(uint8_t (&descriptor)[kDeviceDescriptorSize]) = 0;
    // String descriptor `index` in `language`, at most `length` bytes; the bytes written or -1.
    virtual int stringDescriptor(uint8_t index, uint16_t language, uint8_t* buffer, int length) = 0;
};

// A driver device: an instrument opened for this process alone, closed on destruction.
class DriverDevice : public UsbDevice {
  public:
    const std::string& path() const { return path_; }
    // One command frame to the instrument and its reply; the reply length or -1.
    virtual int transact(const uint8_t* command, int length, uint8_t* reply, int capacity) = 0;

  protected:
    explicit DriverDevice(std::string path) : path_(std::move(path)) {}

  private:
    std::string path_;
};

class Bus {
  public:
    virtual ~Bus() = default;
    // Every device on the bus; false (and `error` says why) when the bus cannot be walked.
    virtual bool walk(std::vector<std::unique_ptr<UsbDevice>>& devices, std::string& error) = 0;
    // Opens driver device `number` (the instrument vendor's devices, numbered in bus order);
    // null when there is no such device or another program (or this one) holds it.
    virtual std::unique_ptr<DriverDevice> openDriverDevice(int number) = 0;
};

// The process's bus, or null (and `error` says why) when the chosen backend is not available.
Bus* processBus(std::string& error);

// Driver devices are named like the instrument's kernel driver names its devices.
std::string driverDevicePath(int number);
constexpr int kDriverDeviceCount = 250;

} // namespace instrument_bus
