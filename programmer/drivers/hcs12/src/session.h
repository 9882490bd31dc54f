#pragma once
// The programming session shared by every thread: device, settings, programming buffer, callback.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "communication_settings.h"
#include "programmer/vexel_records.h"

namespace hcs12 {

// Memory space 0: the flash window of the 64 KiB address space.
constexpr uint32_t kFlashFirst = 0x4000;
constexpr uint32_t kFlashLast = 0xFFFF;
constexpr uint32_t kFlashSize = kFlashLast - kFlashFirst + 1;
constexpr uint8_t kErasedValue = 0xFF;
// The flash configuration field (backdoor key, protection and security bytes): left out of checksums.
constexpr uint32_t kReservedFirst = 0xFF00;
constexpr uint32_t kReservedLast = 0xFF0F;

// Devices of this family that the Vexel instrument programs, all with the same flash window.
extern const char* const kDevices[];
extern const size_t kDeviceCount;

class Session {
  public:
    // Opens the session for a known device (letter case ignored); false and the error otherwise.
    bool open(const std::string& instrumentType, const std::string& device);
    void close();
    bool isOpen() const;
    std::string device() const;

    bool setSettings(const std::string& text);

    bool loadFile(const std::string& path, int32_t format, int32_t space, int32_t address);
    bool write(int32_t address, const uint8_t* data, int32_t count);
    bool read(int32_t address, uint8_t* data, int32_t count) const;
    // A copy of the flash image for one programming run.
    std::vector<uint8_t> image() const;
    void storeImage(const std::vector<uint8_t>& image);

    void setCallback(MorCallback callback) { callback_.store(callback); }
    MorCallback callback() const { return callback_.load(); }

  private:
    bool checkRange(int32_t address, int32_t count) const;

    mutable std::mutex mutex_;
    bool open_ = false;
    std::string device_;
    CommunicationSettings settings_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kFlashSize, kErasedValue);
    std::atomic<MorCallback> callback_{nullptr};
};

Session& session();

} // namespace hcs12
