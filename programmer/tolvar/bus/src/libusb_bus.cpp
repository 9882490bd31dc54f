// Backend over libusb: the bus walk reads descriptors through the default control pipe; a driver
// device is a vendor device whose interface 0 this process could claim. An interface that another
// program (or a kernel driver) has claimed makes the device count as held.
#include <libusb.h>
#include <sys/types.h>

#include <algorithm>

#include "backends.h"
#include "programmer/instrument_protocol.h"
#include "programmer/vexel_records.h"

namespace instrument_bus {
namespace {

// The limit applies to each direction separately, so one transact can take up to about four
// seconds.
constexpr unsigned kTransferTimeoutMs = 2000;
// Claiming this interface is what gives the process exclusive use; a failed claim makes the device
// count as held.
constexpr int kInstrumentInterface = 0;

// Lays the fields out in the 18-byte wire order of a standard device descriptor, with multi-byte
// fields low byte first: idVendor 0x1234 becomes 0x34, 0x12.
void serialise(const libusb_device_descriptor& d, uint8_t (&out)[kDeviceDescriptorSize]) {
    const uint8_t bytes[kDeviceDescriptorSize] = {d.bLength,
                                                  d.bDescriptorType,
                                                  uint8_t(d.bcdUSB),
                                                  uint8_t(d.bcdUSB >> 8),
                                                  d.bDeviceClass,
                                                  d.bDeviceSubClass,
                                                  d.bDeviceProtocol,
                                                  d.bMaxPacketSize0,
                                                  uint8_t(d.idVendor),
                                                  uint8_t(d.idVendor >> 8),
                                                  uint8_t(d.idProduct),
                                                  uint8_t(d.idProduct >> 8),
                                                  uint8_t(d.bcdDevice),
                                                  uint8_t(d.bcdDevice >> 8),
                                                  d.iManufacturer,
                                                  d.iProduct,
                                                  d.iSerialNumber,
                                                  d.bNumConfigurations};
    std::copy(std::begin(bytes), std::end(bytes), std::begin(out));
}

bool readDescriptor(libusb_device* device, uint8_t (&descriptor)[kDeviceDescriptorSize]) {
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(device, &d) != LIBUSB_SUCCESS) return false;
    serialise(d, descriptor);
    return true;
}

int readString(libusb_device_handle* handle, uint8_t index, uint16_t language, uint8_t* buffer, int length) {
    // Every negative libusb error code becomes -1, the failure value of the UsbDevice interface.
    const int n = libusb_get_string_descriptor(handle, index, language, buffer, length);
    return n < 0 ? -1 : n;
}

// The libusb context, ended when the bus and the last device that uses it are gone.
struct Context {
    // Owned through a shared pointer held by the bus and by every device, so libusb_exit runs only
    // after the last of them is gone.
    explicit Context(libusb_context* c) : context(c) {}
    ~Context() { libusb_exit(context); }
    libusb_context* context;
};
using SharedContext = std::shared_ptr<const Context>;

class LibusbUsbDevice : public UsbDevice {
  public:
    // Taking its own reference keeps the device valid after the bus walk frees the list.
    LibusbUsbDevice(SharedContext context, libusb_device* device)
        : context_(std::move(context)), device_(libusb_ref_device(device)) {}
    ~LibusbUsbDevice() override {
        // The handle is closed before the device reference is dropped.
        if (handle_) libusb_close(handle_);
        libusb_unref_device(device_);
    }
    bool deviceDescriptor(uint8_t (&descriptor)[kDeviceDescriptorSize]) override {
        return readDescriptor(device_, descriptor);
    }
    int stringDescriptor(uint8_t index, uint16_t language, uint8_t* buffer, int length) override {
        // Opening without claiming is allowed while another program uses the device.
        if (!handle_ && libusb_open(device_, &handle_) != LIBUSB_SUCCESS) {
            // Resetting the handle makes the next request try to open it again.
            handle_ = nullptr;
            return -1;
        }
        return readString(handle_, index, language, buffer, length);
    }

  private:
    SharedContext context_; // first member: ends last
    libusb_device* device_;
    libusb_device_handle* handle_ = nullptr;
};

class LibusbDriverDevice : public DriverDevice {
  public:
    // Takes ownership of a handle that is already open with its interface claimed.
    LibusbDriverDevice(SharedContext context, libusb_device_handle* handle, int number)
        : DriverDevice(driverDevicePath(number)), context_(std::move(context)), handle_(handle) {}
    ~LibusbDriverDevice() override {
        // The interface is released before the handle is closed, so the instrument can be claimed
        // again.
        libusb_release_interface(handle_, kInstrumentInterface);
        libusb_close(handle_);
    }
    bool deviceDescriptor(uint8_t (&descriptor)[kDeviceDescriptorSize]) override {
        // libusb_get_device adds no reference; the device stays valid while the handle is open.
        return readDescriptor(libusb_get_device(handle_), descriptor);
    }
    int stringDescriptor(uint8_t index, uint16_t language, uint8_t* buffer, int length) override {
        return readString(handle_, index, language, buffer, length);
    }
    int transact(const uint8_t* command, int length, uint8_t* reply, int capacity) override {
        int sent = 0;
        // A short write counts as failure: every command byte must go out.
        if (libusb_bulk_transfer(handle_, VXL_PIPE_OUT, const_cast<uint8_t*>(command), length, &sent,
                                 kTransferTimeoutMs) != LIBUSB_SUCCESS ||
            sent != length)
            return -1;
        int received = 0;
        // The reply may be shorter than capacity, and the byte count received is returned as is.
        if (libusb_bulk_transfer(handle_, VXL_PIPE_IN, reply, capacity, &received, kTransferTimeoutMs) !=
            LIBUSB_SUCCESS)
            return -1;
        return received;
    }

  private:
    SharedContext context_; // first member: ends last
    libusb_device_handle* handle_;
};

class LibusbBus : public Bus {
  public:
    explicit LibusbBus(SharedContext context) : context_(std::move(context)) {}

    bool walk(std::vector<std::unique_ptr<UsbDevice>>& devices, std::string& error) override {
        libusb_device** list = nullptr;
        // Each walk fetches a fresh list, so devices plugged in or removed since the last walk are
        // seen.
        const ssize_t n = libusb_get_device_list(context_->context, &list);
        if (n < 0) {
            error = libusb_strerror(static_cast<int>(n));
            return false;
        }
        for (ssize_t i = 0; i < n; ++i)
            devices.push_back(std::make_unique<LibusbUsbDevice>(context_, list[i]));
        libusb_free_device_list(list, 1);
        return true;
    }

    // The number counts only devices with the instrument vendor's ID, in list order; number 1
    // picks the second such device and skips devices from other vendors.
    std::unique_ptr<DriverDevice> openDriverDevice(int number) override {
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(context_->context, &list);
        if (n < 0) return nullptr;
        libusb_device* chosen = nullptr;
        int seen = 0;
        for (ssize_t i = 0; i < n && !chosen; ++i) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(list[i], &d) != LIBUSB_SUCCESS || d.idVendor != VXL_VENDOR_ID)
                continue;
            // The post-increment compares before counting, so number 0 matches the first vendor
            // device.
            if (seen++ == number) chosen = list[i];
        }
        libusb_device_handle* handle = nullptr;
        // The device is opened before the list is freed, because freeing with unref could drop the
        // last reference to the chosen device.
        if (chosen && libusb_open(chosen, &handle) != LIBUSB_SUCCESS) handle = nullptr;
        libusb_free_device_list(list, 1);
        if (!handle) return nullptr;
        // A claim fails when another program or a kernel driver holds the interface, and that
        // device is reported as unavailable.
        if (libusb_claim_interface(handle, kInstrumentInterface) != LIBUSB_SUCCESS) {
            libusb_close(handle);
            return nullptr;
        }
        return std::make_unique<LibusbDriverDevice>(context_, handle, number);
    }

  private:
    SharedContext context_;
};

} // namespace

std::unique_ptr<Bus> makeLibusbBus(std::string& error) {
    libusb_context* context = nullptr;
    const int result = libusb_init(&context);
    if (result != LIBUSB_SUCCESS) {
        error = libusb_strerror(result);
        return nullptr;
    }
    // The context goes into a shared pointer, so devices handed out can outlive the bus.
    return std::make_unique<LibusbBus>(std::make_shared<const Context>(context));
}

} // namespace instrument_bus
