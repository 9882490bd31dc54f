// The simulated bus: the description file, the instruments' lasting state and the open handles.
#include "usb_sim/usb_sim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "bus_description.h"
#include "programmer/instrument_protocol.h"
#include "programmer/simulated_bus.h"
#include "simulated_instrument.h"

namespace usb_sim {
namespace {

// Keeps the simulated bus behind one mutex: the devices parsed from the description file, one
// lasting instrument per serial, and the open handles. Entry points that read the description stat
// it before taking the lock and then call refresh under the lock.
class SimulatedBus {
  public:
    // Returns -1 when no description is named or it cannot be read; otherwise it re-reads a
    // changed file first, so the count matches the file as it is now.
    int32_t deviceCount() {
        const DescriptionFile file = lookAtDescription();
        std::lock_guard<std::mutex> lock(mutex_);
        if (!refresh(file)) return -1;
        return static_cast<int32_t>(devices_.size());
    }

    // Fills 18 bytes in the standard USB device descriptor layout from the devices last read,
    // without refreshing. Multi-byte fields are little-endian, so 0x00,0x02 is USB 2.0. String
    // indexes 1 and 2 are given only when that text is non-empty, while the serial index 3 is
    // always given.
    bool deviceDescriptor(int32_t index, uint8_t* out) {
        std::lock_guard<std::mutex> lock(mutex_);
        const DeviceDescription* device = deviceAt(index);
        if (!device) return false;
        const uint8_t descriptor[18] = {18,
                                        1,
                                        0x00,
                                        0x02,
                                        0xFF,
                                        0xFF,
                                        0xFF,
                                        64,
                                        uint8_t(device->vendorId),
                                        uint8_t(device->vendorId >> 8),
                                        uint8_t(device->productId),
                                        uint8_t(device->productId >> 8),
                                        0x00,
                                        0x01,
                                        uint8_t(device->manufacturer.empty() ? 0 : 1),
                                        uint8_t(device->product.empty() ? 0 : 2),
                                        3,
                                        1};
        std::memcpy(out, descriptor, sizeof descriptor);
        return true;
    }

    // Index 0 answers the language table with the device's single language ID. Other indexes
    // answer the text as UTF-16LE by zero-extending each byte, e.g. "AB" gives {6,3,'A',0,'B',0}.
    // The reply is cut to `length` and the copied byte count is returned.
    int32_t stringDescriptor(int32_t index, uint8_t stringIndex, uint16_t language, uint8_t* buffer,
                             int32_t length) {
        std::lock_guard<std::mutex> lock(mutex_);
        const DeviceDescription* device = deviceAt(index);
        if (!device || length < 2) return -1;
        std::string descriptor;
        if (stringIndex == 0) {
            descriptor = {char(4), char(3), char(device->language & 0xFF), char(device->language >> 8)};
        } else {
            if (language != device->language) return -1; // the device stalls other languages
            const std::string* text = stringIndex == 1   ? &device->manufacturer
                                      : stringIndex == 2 ? &device->product
                                      : stringIndex == 3 ? &device->serial
                                                         : nullptr;
            if (!text || text->empty()) return -1;
            // The cap of 126 units keeps the length byte at 2+2*126=254 or less, so it still fits
            // in one byte.
            const size_t units = std::min<size_t>(text->size(), 126);
            descriptor.push_back(char(2 + 2 * units));
            descriptor.push_back(char(3));
            for (size_t i = 0; i < units; ++i) {
                descriptor.push_back((*text)[i]);
                descriptor.push_back('\0');
            }
        }
        const int32_t n = std::min<int32_t>(length, static_cast<int32_t>(descriptor.size()));
        std::memcpy(buffer, descriptor.data(), size_t(n));
        return n;
    }

    // `number` counts only devices with vendor ID 0x1649, so with [other, A, B] number 1 opens B.
    // Handles start at 1 and are never reused.
    int32_t open(int32_t number) {
        const DescriptionFile file = lookAtDescription();
        std::lock_guard<std::mutex> lock(mutex_);
        if (!refresh(file) || number < 0) return -1;
        int32_t seen = 0;
        for (size_t i = 0; i < devices_.size(); ++i) {
            if (devices_[i].vendorId != 0x1649) continue;
            if (seen++ != number) continue;
            // A device marked held, or a serial that already has a handle, cannot be opened a
            // second time.
            if (devices_[i].held || openSerials_.count(devices_[i].serial)) return -1;
            openSerials_[devices_[i].serial] = nextHandle_;
            handles_[nextHandle_] = devices_[i].serial;
            return nextHandle_++;
        }
        return -1;
    }

    // The instrument stays in instruments_ after close, so its memory and counters carry over to
    // the next open. Only its connection is dropped.
    void close(int32_t handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = handles_.find(handle);
        if (found == handles_.end()) return;
        instrument(found->second).release();
        openSerials_.erase(found->second);
        handles_.erase(found);
    }

    // Returns the serial's position in the device list last read, or -1 once the serial has left
    // the description.
    int32_t handleDevice(int32_t handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = handles_.find(handle);
        if (found == handles_.end()) return -1;
        for (size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i].serial == found->second) return static_cast<int32_t>(i);
        return -1;
    }

    int32_t transact(int32_t handle, const uint8_t* command, int32_t length, uint8_t* reply,
                     int32_t capacity) {
        // The reply is due a frame's time on the wire after the command went out, however long
        // this thread waited for the lock or the processor meanwhile.
        const auto sent = std::chrono::steady_clock::now();
        // Only the latency is taken from the first lookup. The device pointer is not kept across
        // the sleep, because a refresh may replace devices_ and leave it dangling.
        uint32_t latency = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const DeviceDescription* device = deviceOfHandle(handle);
            if (!device) return -1;
            latency = device->latencyMicroseconds;
        }
        // The frame's time on the wire passes outside the lock, so instruments work side by side.
        if (latency) std::this_thread::sleep_until(sent + std::chrono::microseconds(latency));
        // The file is looked at again after the wait, since it may have changed or dropped this
        // device while the thread slept.
        const DescriptionFile file = lookAtDescription();
        std::lock_guard<std::mutex> lock(mutex_);
        // A failed read is ignored here: the devices read last stay in force.
        refresh(file);
        const DeviceDescription* device = deviceOfHandle(handle);
        if (!device) return -1; // unplugged meanwhile
        // A pending control-file press is counted before the instrument answers, so a button read
        // reports it in this same reply.
        if (length > 0 && command[0] == VXL_CMD_BUTTON_READ) takeFilePress(device->serial);
        return instrument(device->serial).answer(command, length, reply, capacity, device->target);
    }

    // Returns 1 only when `action` succeeds. A serial counts as known while it is in the
    // description or already has an instrument, so an unplugged instrument can still be reached.
    template <typename Action> int32_t withInstrument(const char* serial, Action action) {
        if (!serial) return 0;
        const DescriptionFile file = lookAtDescription();
        std::lock_guard<std::mutex> lock(mutex_);
        refresh(file);
        if (!known(serial)) return 0;
        return action(instrument(serial)) ? 1 : 0;
    }

    // Neither refreshes nor creates an instrument: -1 for a serial that has never had one.
    int32_t commandCount(const char* serial) {
        if (!serial) return -1;
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = instruments_.find(serial);
        return found == instruments_.end() ? -1 : found->second->commandCount();
    }

  private:
    // One version of the description file: a rewrite in place changes its size or modification
    // time, a file renamed over it the inode.
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        // No stat gives a size of -1, so the empty stamp never matches the first real look.
        off_t size = -1;
        timespec modified{};

        bool operator==(const FileStamp& other) const {
            return device == other.device && inode == other.inode && size == other.size &&
                   modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
        }
    };

    // The description file that the environment names, as it is now.
    struct DescriptionFile {
        const char* path = nullptr; // null: none named, or it cannot be looked at
        FileStamp stamp;
    };

    // Looked at before the lock is taken, so that the lock is held only briefly on every frame.
    static DescriptionFile lookAtDescription() {
        // The path points into the environment's own storage and is used only until the lock is
        // released.
        DescriptionFile file;
        const char* path = std::getenv(VXL_SIMULATED_BUS_VARIABLE);
        struct stat info {};
        // An unset or empty variable, or a path that stat cannot reach, leaves path null, so
        // refresh fails.
        if (!path || !*path || ::stat(path, &info) != 0) return file;
        file.path = path;
        file.stamp = {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
        return file;
    }

    // Under the lock: reads the description when it is another file than the one read last, or the
    // file has changed since; false when it cannot be read.
    bool refresh(const DescriptionFile& file) {
        if (!file.path) return false;
        // Compares the path's text with the one read last, so the same file with the same stamp is
        // not read again.
        if (file.path == path_ && file.stamp == stamp_) return true;
        std::ifstream stream(file.path, std::ios::binary);
        if (!stream) return false;
        std::ostringstream text;
        text << stream.rdbuf();
        // A change after the look shows in the next stamp and is read then.
        path_ = file.path;
        stamp_ = file.stamp;
        // A file that is rewritten with identical text keeps devices_ unchanged rather than
        // parsing it again.
        if (text.str() != text_) {
            text_ = text.str();
            devices_ = parseBusDescription(text_);
        }
        return true;
    }

    const DeviceDescription* deviceAt(int32_t index) const {
        return index >= 0 && size_t(index) < devices_.size() ? &devices_[size_t(index)] : nullptr;
    }

    const DeviceDescription* deviceOfHandle(int32_t handle) const {
        const auto found = handles_.find(handle);
        if (found == handles_.end()) return nullptr;
        for (const auto& device : devices_)
            if (device.serial == found->second) return &device;
        return nullptr;
    }

    bool known(const std::string& serial) const {
        for (const auto& device : devices_)
            if (device.serial == serial) return true;
        return instruments_.count(serial) != 0;
    }

    // Creates the instrument on first use. The map owns it, and it lasts across closes, unplugs
    // and re-reads.
    SimulatedInstrument& instrument(const std::string& serial) {
        auto& slot = instruments_[serial];
        if (!slot) slot = std::make_unique<SimulatedInstrument>();
        return *slot;
    }

    // A press is signalled by a file named after the description, e.g. /tmp/d/bus.txt.start-S1 for
    // serial S1. A press counts only when removing the file succeeds, so each file gives exactly
    // one press.
    void takeFilePress(const std::string& serial) {
        const std::string controlFile = path_ + ".start-" + serial;
        if (std::remove(controlFile.c_str()) == 0) instrument(serial).pressStart();
    }

    std::mutex mutex_;
    std::string path_; // of the description read last
    FileStamp stamp_;
    std::string text_;
    std::vector<DeviceDescription> devices_;
    std::map<std::string, std::unique_ptr<SimulatedInstrument>> instruments_;
    // Serial to handle: at most one open handle per serial.
    std::map<std::string, int32_t> openSerials_;
    // Handle to serial. Handles refer to serials rather than list positions, so they survive a
    // re-read that reorders the devices.
    std::map<int32_t, std::string> handles_;
    int32_t nextHandle_ = 1;
};

// A function-local static, built on the first call; C++11 makes that construction thread-safe.
SimulatedBus& bus() {
    static SimulatedBus instance;
    return instance;
}

} // namespace
} // namespace usb_sim

using usb_sim::bus;

extern "C" {

USB_SIM_API int32_t usb_sim_device_count(void) {
    return bus().deviceCount();
}
USB_SIM_API int32_t usb_sim_device_descriptor(int32_t index, uint8_t* descriptor) {
    // Returns 1 when the descriptor was written, and 0 for a null buffer or an index with no
    // device.
    return descriptor && bus().deviceDescriptor(index, descriptor) ? 1 : 0;
}
USB_SIM_API int32_t usb_sim_string_descriptor(int32_t index, uint8_t stringIndex, uint16_t language,
                                              uint8_t* buffer, int32_t length) {
    return buffer ? bus().stringDescriptor(index, stringIndex, language, buffer, length) : -1;
}
USB_SIM_API int32_t usb_sim_open(int32_t number) {
    return bus().open(number);
}
USB_SIM_API void usb_sim_close(int32_t handle) {
    bus().close(handle);
}
USB_SIM_API int32_t usb_sim_handle_device(int32_t handle) {
    return bus().handleDevice(handle);
}
USB_SIM_API int32_t usb_sim_transact(int32_t handle, const uint8_t* command, int32_t length, uint8_t* reply,
                                     int32_t capacity) {
    // Null buffers give -1 before the bus is touched.
    if (!command || !reply) return -1;
    return bus().transact(handle, command, length, reply, capacity);
}

// Returns 1 when the serial is known and the press was queued, otherwise 0.
USB_SIM_API int32_t usb_sim_press_start(const char* serial) {
    return bus().withInstrument(serial, [](usb_sim::SimulatedInstrument& instrument) {
        instrument.pressStart();
        return true;
    });
}
// Returns 0 for null data, an unknown serial, or a read that readMemory refuses.
USB_SIM_API int32_t usb_sim_read_target(const char* serial, uint32_t address, uint8_t* data, int32_t count) {
    if (!data) return 0;
    return bus().withInstrument(serial, [&](usb_sim::SimulatedInstrument& instrument) {
        return instrument.readMemory(address, data, count);
    });
}
USB_SIM_API int32_t usb_sim_write_target(const char* serial, uint32_t address, const uint8_t* data,
                                         int32_t count) {
    if (!data) return 0;
    return bus().withInstrument(serial, [&](usb_sim::SimulatedInstrument& instrument) {
        return instrument.writeMemory(address, data, count);
    });
}
// Returns -1 for a null serial or one without an instrument.
USB_SIM_API int32_t usb_sim_command_count(const char* serial) {
    return bus().commandCount(serial);
}
}
